// Files sent to a folder on kelvo-sim: an existing folder takes the file under its own name,
// as cp and scp do; a trailing slash on anything else is refused before a byte is sent.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// Each case starts its own simulator with the firmware it names, so the 3.14 and 3.15 cases never
// share storage or state.
TEST_P(FsFolderTargetTest, LandsUnderItsOwnName) {
  const FolderTarget& c = GetParam();
  SimSession session({"--firmware", c.firmware});
  const fs::path storage = session.sim.storage();
  // dst has to exist before the command runs, because an existing folder is what makes the target
  // a folder and not a new file name.
  fs::create_directories(storage / "USB0" / "dst");
  // This is the device-side source for the cp cases, and the file that UploadOverAFile replaces;
  // its text differs from the local file's so the check can tell which side was copied.
  std::ofstream(storage / "USB0" / "src.prg", std::ios::binary) << "on the device";
  // This is the local source for every upload case.
  session.sandbox.work().WriteFile("hello.prg", "from here");

  std::vector<std::string> args = {"fs"};
  // Prefixing "fs" turns {"upload", "hello.prg", "/USB0/dst"} into the command line fs upload
  // hello.prg /USB0/dst.
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult run = session.Run(args);
  // This is an ASSERT so the stored file is not read when the command itself failed.
  ASSERT_EQ(run.status, 0) << run;
  // For example, in CpIntoFolder args[0] is "cp", so want is "on the device" and the check reads
  // USB0/dst/src.prg.
  const std::string want = c.args[0] == "upload" ? "from here" : "on the device";
  EXPECT_EQ(ReadStored(storage / c.stored), want);
  // The folder kept its name; nothing was stored beside it.
  EXPECT_TRUE(fs::is_directory(storage / "USB0" / "dst"));
}

// The last argument names each generated test after the case's name field, e.g.
// Cases/FsFolderTargetTest.UploadIntoFolder.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsFolderTargetTest,
    ::testing::Values(
        FolderTarget{
            "UploadIntoFolder", {"upload", "hello.prg", "/USB0/dst"}, "3.15", "USB0/dst/hello.prg"},
        FolderTarget{"UploadIntoFolderWithSlash",
                     {"upload", "hello.prg", "/USB0/dst/"},
                     "3.15",
                     "USB0/dst/hello.prg"},
        FolderTarget{"UploadOnOlderFirmware",
                     {"upload", "hello.prg", "/USB0/dst"},
                     "3.14",
                     "USB0/dst/hello.prg"},
        FolderTarget{"UploadToAFileName",
                     {"upload", "hello.prg", "/USB0/dst/new.prg"},
                     "3.15",
                     "USB0/dst/new.prg"},
        FolderTarget{
            "UploadOverAFile", {"upload", "hello.prg", "/USB0/src.prg"}, "3.15", "USB0/src.prg"},
        FolderTarget{
            "CpIntoFolder", {"cp", "/USB0/src.prg", "/USB0/dst"}, "3.15", "USB0/dst/src.prg"},
        FolderTarget{"CpIntoFolderWithSlash",
                     {"cp", "/USB0/src.prg", "/USB0/dst/"},
                     "3.14",
                     "USB0/dst/src.prg"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three refusals share one message: a slash after a folder that does not exist, a slash after an
// existing file, and cp into a missing folder with a slash.
TEST(FsFolderTargetErrors, TrailingSlashOnAMissingFolderIsRefused) {
  SimSession session;
  const fs::path storage = session.sim.storage();
  // This is written straight into the simulator's storage; its single byte later shows that the
  // refused upload to src.prg/ did not overwrite it.
  std::ofstream(storage / "USB0" / "src.prg", std::ios::binary) << "x";
  session.sandbox.work().WriteFile("hello.prg", "from here");
  // All three commands run against the one session, so the checks after the loop cover every
  // attempt.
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
  // No attempt created nodir along the way.
  EXPECT_FALSE(fs::exists(storage / "USB0" / "nodir"));
  EXPECT_EQ(ReadStored(storage / "USB0" / "src.prg"), "x");
}

// With "-" there is no local file name to take, so a folder target cannot be completed; the
// command must fail and leave dst empty.
TEST(FsFolderTargetErrors, StandardInputIntoAFolderNeedsAName) {
  SimSession session;
  fs::create_directories(fs::path(session.sim.storage()) / "USB0" / "dst");
  RunResult run = session.Run({"fs", "upload", "-", "/USB0/dst"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("/USB0/dst is a folder; give the file's name in it"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(fs::path(session.sim.storage()) / "USB0" / "dst"));
}

// Several sources and a folder last: each file lands under its own name, in order, and a
// failure names what arrived before it.
TEST(FsManySources, UploadPutsEachFileInTheFolder) {
  SimSession session;
  const fs::path storage = session.sim.storage();
  fs::create_directories(storage / "USB0" / "dst");
  session.sandbox.work().WriteFile("a.prg", "aa");
  // The source sits in a local subfolder, but only its base name b.prg is used inside the target
  // folder.
  session.sandbox.work().WriteFile("sub/b.prg", "bbb");

  // RunJSON gives the parsed output; the totals are 2 files and 2 + 3 = 5 bytes.
  nlohmann::json done = session.RunJSON({"fs", "upload", "a.prg", "sub/b.prg", "/USB0/dst"});
  EXPECT_EQ(done["data"]["files"], 2);
  EXPECT_EQ(done["data"]["bytes"], 5);
  // copied follows argument order, so index 1 is sub/b.prg, which arrives as /USB0/dst/b.prg.
  EXPECT_EQ(done["data"]["copied"][1]["remote"], "/USB0/dst/b.prg");
  EXPECT_EQ(ReadStored(storage / "USB0" / "dst" / "a.prg"), "aa");
  EXPECT_EQ(ReadStored(storage / "USB0" / "dst" / "b.prg"), "bbb");
}

TEST(FsManySources, DownloadPutsEachFileInTheLocalFolder) {
  SimSession session;
  const fs::path storage = session.sim.storage();
  fs::create_directories(storage / "SD" / "games");
  std::ofstream(storage / "USB0" / "a.prg", std::ios::binary) << "aa";
  std::ofstream(storage / "SD" / "games" / "b.prg", std::ios::binary) << "bbb";
  // This makes backup an existing local folder, which a download with several sources needs as its
  // last argument (see DownloadIntoAMissingFolder).
  session.sandbox.work().WriteFile("backup/keep", "");

  RunResult run = session.Run({"fs", "download", "/USB0/a.prg", "/SD/games/b.prg", "backup"});
  ASSERT_EQ(run.status, 0) << run;
  // The whole text output is compared: one progress line per source in argument order, then the
  // summary with the count and total bytes.
  EXPECT_EQ(run.out,
            "ℹ Downloading /USB0/a.prg to backup/a.prg...\n"
            "ℹ Downloading /SD/games/b.prg to backup/b.prg...\n"
            "✓ Downloaded 2 files\n  bytes: 5\n  files: 2\n  local: backup\n");
  EXPECT_EQ(session.sandbox.work().ReadFile("backup/a.prg"), "aa");
  EXPECT_EQ(session.sandbox.work().ReadFile("backup/b.prg"), "bbb");
}

// A refusal case: the arguments after "fs" and a piece of the standard error expected for them.
struct ManyRefusal {
  const char* name;
  std::vector<std::string> args;
  const char* detail;
};

void PrintTo(const ManyRefusal& c, std::ostream* os) { *os << c.name; }

class FsManyRefusalTest : public ::testing::TestWithParam<ManyRefusal> {};

// Refused before anything is copied: the device folder and the local folder stay as they were.
TEST_P(FsManyRefusalTest, CopiesNothing) {
  const ManyRefusal& c = GetParam();
  SimSession session;
  const fs::path storage = session.sim.storage();
  fs::create_directories(storage / "USB0" / "dst");
  // The device-side a.prg gives the download cases a real source and makes /USB0/a.prg an existing
  // file for UploadIntoAFile.
  std::ofstream(storage / "USB0" / "a.prg", std::ios::binary) << "aa";
  session.sandbox.work().WriteFile("a.prg", "aa");
  // This has the same base name as a.prg but different content, for UploadSameNameTwice.
  session.sandbox.work().WriteFile("sub/a.prg", "other");
  // out becomes an existing local folder, and out/keep a local file that some upload cases pass as
  // a second source.
  session.sandbox.work().WriteFile("out/keep", "");

  std::vector<std::string> args = {"fs"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult run = session.Run(args);
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find(c.detail), std::string::npos) << run.err;
  // Both sides are checked after every refusal: nothing reached the device folder, and no download
  // put a.prg into out.
  EXPECT_TRUE(fs::is_empty(storage / "USB0" / "dst"));
  EXPECT_FALSE(fs::exists(fs::path(session.sandbox.work().Join("out")) / "a.prg"));
}

// DownloadSameNameTwice passes one remote path twice, so the clash is on the name being written,
// not on two different sources.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsManyRefusalTest,
    ::testing::Values(ManyRefusal{"UploadToAMissingFolder",
                                  {"upload", "a.prg", "out/keep", "/USB0/nodir"},
                                  "/USB0/nodir is not a folder on the device"},
                      ManyRefusal{"UploadSameNameTwice",
                                  {"upload", "a.prg", "sub/a.prg", "/USB0/dst"},
                                  "two of the files are named a.prg"},
                      ManyRefusal{"UploadIntoAFile",
                                  {"upload", "a.prg", "out/keep", "/USB0/a.prg"},
                                  "/USB0/a.prg is not a folder on the device"},
                      ManyRefusal{"UploadAMissingFile",
                                  {"upload", "a.prg", "nosuch.prg", "/USB0/dst"},
                                  "stat nosuch.prg: "},
                      ManyRefusal{"UploadStandardInput",
                                  {"upload", "a.prg", "-", "/USB0/dst"},
                                  "standard input goes alone"},
                      ManyRefusal{"UploadRecursiveTakesOneFolder",
                                  {"upload", "-r", "sub", "out", "/USB0/dst"},
                                  "-r takes one local folder"},
                      ManyRefusal{"DownloadIntoAMissingFolder",
                                  {"download", "/USB0/a.prg", "/USB0/a.prg", "nodir"},
                                  "nodir is not a folder here"},
                      ManyRefusal{"DownloadSameNameTwice",
                                  {"download", "/USB0/a.prg", "/USB0/a.prg", "out"},
                                  "two of the files are named a.prg"},
                      ManyRefusal{"TooFewArguments",
                                  {"upload", "a.prg"},
                                  "requires at least 2 arg(s), received 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Download stops at the first failure: a.prg arrives, nosuch.prg fails, and c.prg is never
// fetched; the error counts 1 of the 3 files as copied.
TEST(FsManySources, AFailureNamesTheFilesAlreadyCopied) {
  SimSession session;
  const fs::path storage = session.sim.storage();
  std::ofstream(storage / "USB0" / "a.prg", std::ios::binary) << "aa";
  std::ofstream(storage / "USB0" / "c.prg", std::ios::binary) << "cc";
  session.sandbox.work().WriteFile("out/keep", "");

  RunResult run =
      session.Run({"fs", "download", "/USB0/a.prg", "/USB0/nosuch.prg", "/USB0/c.prg", "out"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("  - 1 of 3 files were copied before it: a.prg\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(session.sandbox.work().ReadFile("out/a.prg"), "aa");
  // The source after the failing one was not downloaded.
  EXPECT_FALSE(fs::exists(fs::path(session.sandbox.work().Join("out")) / "c.prg"));
}

}  // namespace
}  // namespace kelvo::testing
