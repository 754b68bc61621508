// Device paths holding characters that mean something in a URL reach the device exactly as
// typed: in the path of a route and in a parameter value, seen by the recording test device
// and understood by kelvo-sim.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/device_session.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

struct NameCase {
  const char* name;
  char character;
  const char* escaped;  // how the character travels
};

const NameCase kNameCases[] = {
    {"Hash", '#', "%23"},      {"Question", '?', "%3F"}, {"Percent", '%', "%25"},
    {"Ampersand", '&', "%26"}, {"Plus", '+', "%2B"},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class DeviceNameTest : public ::testing::TestWithParam<NameCase> {
 protected:
  std::string File() const { return std::string("a") + GetParam().character + "b.d64"; }
  std::string Escaped() const { return std::string("a") + GetParam().escaped + "b.d64"; }
};

TEST_P(DeviceNameTest, SentEscaped) {
  DeviceSession session;
  RunResult info = session.Run({"files", "info", "/USB0/" + File()});
  RunResult mount = session.Run({"drives", "mount", "a", "/USB0/" + File()});
  EXPECT_EQ(session.Seen(),
            (std::vector<std::string>{"GET /v1/files//USB0/" + Escaped() + ":info",
                                      "PUT /v1/drives/a:mount?image=%2FUSB0%2F" + Escaped()}))
      << info << mount;
}

TEST_P(DeviceNameTest, UnderstoodByTheSimulator) {
  // The device reads "?" in a file path as a wildcard, so the name does not stand for itself.
  if (GetParam().character == '?') GTEST_SKIP() << "a wildcard to the device";
  SimProcess sim(KELVO_SIM_BINARY, {});
  std::ofstream(sim.storage() + "/USB0/" + File(), std::ios::binary) << std::string(174848, '\0');
  Sandbox sandbox;
  RunOptions options;
  options.env = {{"KELVO_HOST", "127.0.0.1"}, {"KELVO_PORT", std::to_string(sim.http_port())}};

  RunResult info = sandbox.Run({"--json", "files", "info", "/USB0/" + File()}, options);
  ASSERT_EQ(info.status, 0) << info;
  EXPECT_EQ(nlohmann::json::parse(info.out)["files"]["filename"], File());

  RunResult mount = sandbox.Run({"drives", "mount", "a", "/USB0/" + File()}, options);
  ASSERT_EQ(mount.status, 0) << mount;
  RunResult list = sandbox.Run({"--json", "drives", "list"}, options);
  ASSERT_EQ(list.status, 0) << list;
  // The device names a mounted image by the path it was given.
  EXPECT_EQ(nlohmann::json::parse(list.out)["drives"][0]["a"]["image_file"], "/USB0/" + File())
      << list.out;
}

INSTANTIATE_TEST_SUITE_P(Characters, DeviceNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::testing
