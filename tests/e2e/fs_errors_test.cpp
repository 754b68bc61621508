// Failures on device paths say what kelvo found out beyond the device's own words: that the
// path does not exist (asked with MLST, or SIZE where MLST answers otherwise), and that a
// local image has a size no disk has, before it is sent.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sim_session.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

struct PathErrorCase {
  std::vector<std::string> args;
  std::string device_words;
  std::string note;  // "" when none is due
};

class FsErrorsTest : public ::testing::TestWithParam<const char*> {};

// Firmware 3.14 answers MLST of a missing name with 501, which kelvo does not take for "no".
TEST_P(FsErrorsTest, AMissingPathIsNamedBelowTheDevicesWords) {
  SimSession session({"--firmware", GetParam()});
  session.sandbox.work().WriteFile("a.prg", "AB");
  ASSERT_EQ(session.Run({"fs", "upload", "a.prg", "/USB0/full/a.prg"}).status, 0);
  for (const PathErrorCase& c : std::vector<PathErrorCase>{
           {{"fs", "ls", "/USB0/nosuch"},
            "451 Requested action aborted: local error in processing.",
            "/USB0/nosuch does not exist on the device"},
           {{"fs", "rm", "/USB0/nosuch"}, "550 ", "/USB0/nosuch does not exist on the device"},
           {{"drives", "mount", "8", "/USB0/nosuch.d64"},
            "Cannot open file",
            "/USB0/nosuch.d64 does not exist on the device"},
           // There, but not empty: the device's words stand alone.
           {{"fs", "rm", "/USB0/full"}, "550 ", ""},
       }) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    RunResult run = session.Run(c.args);
    EXPECT_EQ(run.status, 1) << run;
    const std::size_t words = run.err.find(c.device_words);
    ASSERT_NE(words, std::string::npos) << run;
    const std::size_t next_line = run.err.find('\n', words) + 1;
    if (c.note.empty()) {
      EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run;
    } else {
      EXPECT_EQ(run.err.substr(next_line), "  - " + c.note + "\n") << run;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Firmware, FsErrorsTest, ::testing::Values("3.15", "3.14"),
                         [](const auto& info) {
                           return std::string(info.param) == "3.15" ? "Current" : "Older";
                         });

TEST(FsImageSizeTest, AnImageOfNoDiskSizeIsRefusedBeforeTheUpload) {
  SimSession session;
  session.sandbox.work().WriteFile("fake.d64", "seventeen bytes!!");
  RunResult run = session.Run({"drives", "mount-upload", "8", "fake.d64"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err,
            "✗ Error: Failed to upload and mount image\n"
            "  - fake.d64: 17 bytes is not the size of such a disk image; nothing was sent\n");
}

}  // namespace
}  // namespace kelvo::testing
