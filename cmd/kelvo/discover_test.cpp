// Named devices and `discover` in-process: what `config show` says about the device in use,
// the requests a named device sends, and the command-line errors `discover` reports before it
// sends anything.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

// desk has a password and attic has none, and neither sets a port, so the tests see the port as
// 80.
constexpr char kDevices[] =
    "[devices.desk]\n"
    "host = \"c64u\"\n"
    "password = \"pw1\"\n"
    "\n"
    "[devices.attic]\n"
    "host = \"attic.local\"\n";

class NamedDeviceInProcessTest : public CommandTest {};

// The first run picks attic through default_device, so its origin is the file; in the second run
// --device desk overrides that, and JSON reports where both the device and the password came from.
TEST_F(NamedDeviceInProcessTest, ConfigShowNamesTheDeviceAndItsOrigin) {
  const std::string path = WriteHomeConfig("config.toml", "default_device = \"attic\"\n" +
                                                              std::string(kDevices));
  Ran run = RunBare({"config", "show"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "Current Configuration:\n"
                     "  Host:        attic.local\n"
                     "  Port:        80\n"
                     "  Verbose:     false\n"
                     "  Password:    not set\n"
                     "  Device:      attic (from default_device in " + path + ")\n"
                     "  Config File: " + path + "\n");

  run = RunBare({"config", "show", "--device", "desk", "--json"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(ParseOut(run), nlohmann::json({{"host", "c64u"},
                                           {"port", 80},
                                           {"verbose", false},
                                           {"device", "desk"},
                                           {"device_from", "--device"},
                                           {"password_set", true},
                                           {"password_from", "[devices.desk] in " + path},
                                           {"config_file", path}}));
}

// An empty --device leaves no named device, so the Device line is left out entirely.
TEST_F(NamedDeviceInProcessTest, WithoutADeviceConfigShowIsUnchanged) {
  const std::string path = WriteHomeConfig("config.toml", kDevices);
  Ran run = RunBare({"config", "show", "--device", ""});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out.find("Device:"), std::string::npos) << run;
}

// The host and the password come from [devices.desk], while the port comes from the flag because
// the table sets none; the device must receive the table's password.
TEST_F(NamedDeviceInProcessTest, TheDeviceReachesTheRequests) {
  WriteHomeConfig("config.toml", kDevices);
  device().On("GET", "/v1/version", Reply::JSON(R"({"version": "0.1", "errors": []})"));
  // The harness's --port stands beside the device's host and password.
  Ran run = RunBare({"--device", "desk", "--port", std::to_string(kPort), "about"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(device().LastRequest().password, "pw1");
}

// An unknown name fails config loading and lists the known names sorted. An ordinary command stops
// before any request, while config show reports the same error in its own failure format.
TEST_F(NamedDeviceInProcessTest, AnUnknownDeviceStopsEveryCommandButConfig) {
  const std::string path = WriteHomeConfig("config.toml", kDevices);
  const std::string error =
      "unknown device \"cellar\" (from --device): " + path + " names attic, desk";
  Ran run = RunBare({"--device", "cellar", "about"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "Error loading config: " + error + "\n");
  EXPECT_TRUE(device().Seen().empty());

  run = RunBare({"config", "show", "--device", "cellar"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, FailureText("Failed to load config", {error}));
}

// Completing --device lists the names from the file, sorted, then the closing line the completion
// output ends with.
TEST_F(NamedDeviceInProcessTest, CompletionOffersTheNames) {
  WriteHomeConfig("config.toml", kDevices);
  Ran run = RunBare({"__complete", "info", "--device", ""});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "attic\ndesk\n:0\n");
}

// name labels the instantiated test and is what PrintTo shows.
struct DiscoverErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
  std::string detail;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const DiscoverErrorCase& c, std::ostream* os) { *os << c.name; }

class DiscoverErrorInProcessTest : public CommandTest,
                                   public ::testing::WithParamInterface<DiscoverErrorCase> {};

// Every case is a flag error that discover catches before sending, so the run must fail with
// nothing on stdout.
TEST_P(DiscoverErrorInProcessTest, RefusesBeforeSending) {
  const DiscoverErrorCase& c = GetParam();
  std::vector<std::string> args = {"discover"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Ran run = RunBare(args);
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, FailureText(c.message, {c.detail}));
}

// Each case trips one check: "s" has no number, "1h" an unknown unit, "-1s" a sign, "0s" and "2m"
// (120000 ms) fall outside 1 ms to 60 s, port 99999 is above 65535, and a device name may not
// contain a space.
INSTANTIATE_TEST_SUITE_P(
    Flags, DiscoverErrorInProcessTest,
    ::testing::Values(
        DiscoverErrorCase{"TimeoutWithoutNumber", {"--timeout", "s"}, "Invalid timeout",
                          "invalid timeout \"s\": write it as 1s, 500ms or 2.5s"},
        DiscoverErrorCase{"TimeoutUnit", {"--timeout", "1h"}, "Invalid timeout",
                          "invalid timeout \"1h\": write it as 1s, 500ms or 2.5s"},
        DiscoverErrorCase{"TimeoutNegative", {"--timeout", "-1s"}, "Invalid timeout",
                          "invalid timeout \"-1s\": write it as 1s, 500ms or 2.5s"},
        DiscoverErrorCase{"TimeoutZero", {"--timeout", "0s"}, "Invalid timeout",
                          "invalid timeout \"0s\": between 1ms and 60s"},
        DiscoverErrorCase{"TimeoutTooLong", {"--timeout", "2m"}, "Invalid timeout",
                          "invalid timeout \"2m\": between 1ms and 60s"},
        DiscoverErrorCase{"AddressPort", {"--address", "10.0.0.2:99999"}, "Invalid address",
                          "invalid address \"10.0.0.2:99999\": the port after ':' must be a "
                          "number from 1 to 65535"},
        DiscoverErrorCase{"SaveName", {"--save", "my c64"}, "Invalid device name",
                          "\"my c64\": use letters, digits, '-' and '_'"}),
    [](const ::testing::TestParamInfo<DiscoverErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo::app::testing
