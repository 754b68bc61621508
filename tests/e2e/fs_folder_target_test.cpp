// Files sent to a folder on kelvo-sim: an existing folder takes the file under its own name,
// as cp and scp do; a trailing slash on anything else is refused before a byte is sent.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sim_session.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadStored(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

struct FolderTarget {
  const char* name;
  std::vector<std::string> args;  // {"upload"|"cp", source, target}
  const char* firmware;
  const char* stored;  // where the file lands, under the storage folder
};

void PrintTo(const FolderTarget& c, std::ostream* os) { *os << c.name; }

class FsFolderTargetTest : public ::testing::TestWithParam<FolderTarget> {};

TEST_P(FsFolderTargetTest, LandsUnderItsOwnName) {
  const FolderTarget& c = GetParam();
  SimSession session({"--firmware", c.firmware});
  const fs::path storage = session.sim.storage();
  fs::create_directories(storage / "USB0" / "dst");
  std::ofstream(storage / "USB0" / "src.prg", std::ios::binary) << "on the device";
  session.sandbox.work().WriteFile("hello.prg", "from here");

  std::vector<std::string> args = {"fs"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult run = session.Run(args);
  ASSERT_EQ(run.status, 0) << run;
  const std::string want = c.args[0] == "upload" ? "from here" : "on the device";
  EXPECT_EQ(ReadStored(storage / c.stored), want);
  // The folder kept its name; nothing was stored beside it.
  EXPECT_TRUE(fs::is_directory(storage / "USB0" / "dst"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsFolderTargetTest,
    ::testing::Values(
        FolderTarget{"UploadIntoFolder", {"upload", "hello.prg", "/USB0/dst"}, "3.15",
                     "USB0/dst/hello.prg"},
        FolderTarget{"UploadIntoFolderWithSlash", {"upload", "hello.prg", "/USB0/dst/"}, "3.15",
                     "USB0/dst/hello.prg"},
        FolderTarget{"UploadOnOlderFirmware", {"upload", "hello.prg", "/USB0/dst"}, "3.14",
                     "USB0/dst/hello.prg"},
        FolderTarget{"UploadToAFileName", {"upload", "hello.prg", "/USB0/dst/new.prg"}, "3.15",
                     "USB0/dst/new.prg"},
        FolderTarget{"UploadOverAFile", {"upload", "hello.prg", "/USB0/src.prg"}, "3.15",
                     "USB0/src.prg"},
        FolderTarget{"CpIntoFolder", {"cp", "/USB0/src.prg", "/USB0/dst"}, "3.15",
                     "USB0/dst/src.prg"},
        FolderTarget{"CpIntoFolderWithSlash", {"cp", "/USB0/src.prg", "/USB0/dst/"}, "3.14",
                     "USB0/dst/src.prg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FsFolderTargetErrors, TrailingSlashOnAMissingFolderIsRefused) {
  SimSession session;
  const fs::path storage = session.sim.storage();
  std::ofstream(storage / "USB0" / "src.prg", std::ios::binary) << "x";
  session.sandbox.work().WriteFile("hello.prg", "from here");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fs", "upload", "hello.prg", "/USB0/nodir/"},
        std::vector<std::string>{"fs", "upload", "hello.prg", "/USB0/src.prg/"},
        std::vector<std::string>{"fs", "cp", "/USB0/src.prg", "/USB0/nodir/"}}) {
    RunResult run = session.Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("is not a folder on the device (a trailing / names a folder)"),
              std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(fs::exists(storage / "USB0" / "nodir"));
  EXPECT_EQ(ReadStored(storage / "USB0" / "src.prg"), "x");
}

TEST(FsFolderTargetErrors, StandardInputIntoAFolderNeedsAName) {
  SimSession session;
  fs::create_directories(fs::path(session.sim.storage()) / "USB0" / "dst");
  RunResult run = session.Run({"fs", "upload", "-", "/USB0/dst"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("/USB0/dst is a folder; give the file's name in it"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(fs::path(session.sim.storage()) / "USB0" / "dst"));
}

}  // namespace
}  // namespace kelvo::testing
