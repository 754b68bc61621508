// Whole folders through the built program: upload -r, download -r and rm -r against
// kelvo-sim, pyftpdlib and vsftpd, with nested and empty folders, names with spaces and
// non-ASCII letters, a link out of the tree and a failure midway; and against the scripted
// server what only it shows: read-backs that find a changed byte, refusals that never connect.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/ftpfake/real_ftp_server.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary, so no line-end translation changes the bytes being compared.
std::string TreeRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below `root` with its size and a hash of its content (short enough for a test
// log), and every folder as "name/".
std::map<std::string, std::string> TreeContents(const fs::path& root) {
  // Keys are paths relative to root. A folder is stored as "sub/" with an empty value, and a file
  // maps to its size and hash: a.prg holding AAAA maps to "4 bytes #" followed by the hash.
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).string();
    // is_directory follows symbolic links, so a link to a file counts as a file with its target's
    // content. That is why the upload test erases out-link from the local map.
    if (entry.is_directory()) {
      contents[relative + "/"] = "";
    } else {
      const std::string content = TreeRead(entry.path());
      contents[relative] = std::to_string(content.size()) + " bytes #" +
                           std::to_string(std::hash<std::string>{}(content));
    }
  }
  return contents;
}

enum class TreeServerKind { kSim, kPyftpdlib, kVsftpd };

void PrintTo(TreeServerKind kind, std::ostream* os) {
  *os << (kind == TreeServerKind::kSim         ? "kelvo-sim"
          : kind == TreeServerKind::kPyftpdlib ? "pyftpdlib"
                                               : "vsftpd");
}

// Names the instantiated tests, for example
// Servers/FsTreeServerTest.RmRemovesAFolderWithEverythingInIt/Vsftpd. The return after the switch
// is reached only by a value outside the enum.
std::string TreeServerName(const ::testing::TestParamInfo<TreeServerKind>& info) {
  switch (info.param) {
    case TreeServerKind::kSim:
      return "KelvoSim";
    case TreeServerKind::kPyftpdlib:
      return "Pyftpdlib";
    case TreeServerKind::kVsftpd:
      return "Vsftpd";
  }
  return "Unknown";
}

class FsTreeServerTest : public ::testing::TestWithParam<TreeServerKind> {
 protected:
  void SetUp() override {
    // kelvo-sim serves its own storage folder on a port it reports, so it needs no skip.
    if (GetParam() == TreeServerKind::kSim) {
      sim_ = std::make_unique<SimProcess>(KELVO_SIM_BINARY, std::vector<std::string>{});
      port_ = sim_->ftp_port();
      root_ = sim_->storage();
      return;
    }
    const RealFTPServerKind kind = GetParam() == TreeServerKind::kPyftpdlib
                                       ? RealFTPServerKind::kPyftpdlib
                                       : RealFTPServerKind::kVsftpd;
    // If the machine lacks a real server, the test is skipped with the reason Missing gives; a
    // server that fails to start fails the test.
    if (std::optional<std::string> missing = RealFTPServer::Missing(kind)) {
      GTEST_SKIP() << *missing;
    }
    Result<std::unique_ptr<RealFTPServer>> started = RealFTPServer::Start(kind);
    ASSERT_TRUE(started) << "starting the FTP server failed: " << started.error();
    real_ = std::move(*started);
    port_ = real_->port();
    // root_ is the folder the server serves, so tests can inspect or plant remote files straight
    // on disk.
    root_ = real_->root();
  }

  // The local tree of these tests, below the working folder.
  void WriteTree() const {
    const TempDir& work = sandbox_.work();
    // There are three regular files of 4, 9 and 20003 bytes, 20016 in all. The folders tree, with
    // space, sub, sub/deep and empty make the 5 the summaries count. out-link points at
    // outside.txt, which lies beyond the tree, and must be skipped.
    work.WriteFile("tree/a.prg", "AAAA");
    work.WriteFile("tree/with space/Grüße ünd Ölfaß.txt", "non-ASCII");
    work.WriteFile("tree/sub/deep/c.bin", std::string(20000, '\x5a') + std::string(3, '\0'));
    work.WriteFile("outside.txt", "not to be sent");
    fs::create_directories(work.Join("tree/empty"));
    fs::create_symlink(work.Join("outside.txt"), work.Join("tree/out-link"));
  }

  RunResult Run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.env = {{"KELVO_HOST", "127.0.0.1"}, {"KELVO_FTP_PORT", std::to_string(port_)}};
    return sandbox_.Run(args, options);
  }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<RealFTPServer> real_;
  int port_ = 0;
  fs::path root_;
  Sandbox sandbox_;
};

TEST_P(FsTreeServerTest, UploadAndDownloadATreeWhole) {
  WriteTree();
  RunResult up = Run({"fs", "upload", "-r", "tree", "/USB0/t"});
  ASSERT_EQ(up.status, 0) << up;
  EXPECT_NE(up.out.find("Skipped out-link: symbolic link out of the folder"), std::string::npos)
      << up;
  EXPECT_NE(up.out.find("✓ Uploaded tree\n"), std::string::npos) << up;
  EXPECT_NE(up.out.find("  files: 3\n"), std::string::npos) << up;
  EXPECT_NE(up.out.find("  folders: 5\n"), std::string::npos) << up;
  EXPECT_NE(up.out.find("  size: 20016 bytes\n"), std::string::npos) << up;

  // The server's copy must match the local tree minus the skipped link, including the empty folder
  // and the non-ASCII name.
  std::map<std::string, std::string> local = TreeContents(sandbox_.work().Join("tree"));
  local.erase("out-link");
  EXPECT_EQ(TreeContents(root_ / "USB0" / "t"), local);

  // Here --json is given before fs. copied lists one entry per file, the first being a.prg at 4
  // bytes.
  RunResult down = Run({"--json", "fs", "download", "-r", "/USB0/t", "back"});
  ASSERT_EQ(down.status, 0) << down;
  EXPECT_EQ(TreeContents(sandbox_.work().Join("back")), local);
  const nlohmann::json doc = nlohmann::json::parse(down.out);
  EXPECT_EQ(doc["data"]["files"], 3);
  ASSERT_EQ(doc["data"]["copied"].size(), 3u) << down.out;
  EXPECT_EQ(doc["data"]["copied"][0]["remote"], "/USB0/t/a.prg");
  EXPECT_EQ(doc["data"]["copied"][0]["size"], 4);
}

TEST_P(FsTreeServerTest, AFailureMidwayStopsAndSaysWhatWasCopied) {
  const TempDir& work = sandbox_.work();
  work.WriteFile("tree/a.prg", "AAAA");
  work.WriteFile("tree/sub/b.prg", "BB");
  work.WriteFile("tree/sub/c.prg", "CC");
  // A file where the folder "sub" should go: its files cannot be stored.
  if (real_) {
    real_->WriteFile("USB0/t/sub", "in the way");
  } else {
    fs::create_directories(root_ / "USB0" / "t");
    std::ofstream(root_ / "USB0" / "t" / "sub") << "in the way";
  }
  RunResult up = Run({"fs", "upload", "-r", "tree", "/USB0/t"});
  EXPECT_EQ(up.status, 1) << up;
  EXPECT_NE(up.err.find("✗ Error: Upload failed\n  - FTP upload of /USB0/t/sub/b.prg failed: "),
            std::string::npos)
      << up;
  // a.prg is sent before sub, so the error lists it as copied with its 4 bytes, and both files of
  // sub as not copied.
  EXPECT_NE(up.err.find("\n  - copied (1 file, 4 bytes): a.prg\n"
                        "  - not copied (2 files): sub/b.prg, sub/c.prg\n"),
            std::string::npos)
      << up;
  // The file copied before the failure stays on the server.
  EXPECT_EQ(TreeRead(root_ / "USB0" / "t" / "a.prg"), "AAAA");
}

TEST_P(FsTreeServerTest, RmRemovesAFolderWithEverythingInIt) {
  WriteTree();
  ASSERT_EQ(Run({"fs", "upload", "-r", "tree", "/USB0/t"}).status, 0);
  RunResult rm = Run({"fs", "rm", "-r", "--yes", "/USB0/t"});
  ASSERT_EQ(rm.status, 0) << rm;
  // The counts match the upload: 3 files and 5 folders, with /USB0/t itself among them. /USB0
  // stays.
  EXPECT_EQ(rm.out, "✓ Deleted\n  files: 3\n  folders: 5\n  path: /USB0/t\n");
  EXPECT_FALSE(fs::exists(root_ / "USB0" / "t"));
  EXPECT_TRUE(fs::exists(root_ / "USB0"));
}

INSTANTIATE_TEST_SUITE_P(Servers, FsTreeServerTest,
                         ::testing::Values(TreeServerKind::kSim, TreeServerKind::kPyftpdlib,
                                           TreeServerKind::kVsftpd),
                         TreeServerName);

// The scripted server on a port of its own.
class FsTreeFakeTest : public ::testing::Test {
 protected:
  // stdin_text is piped in without input_terminal, so for rm -r it does not count as an answer, as
  // the refusal cases show.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdin_text = "") const {
    RunOptions options;
    options.env = {{"KELVO_HOST", server_.host()},
                   {"KELVO_FTP_PORT", std::to_string(server_.port())}};
    options.stdin_text = stdin_text;
    return sandbox_.Run(args, options);
  }

  // The fake is default-constructed on a port of its own. Its files and command log last for one
  // test.
  FakeFTPServer server_;
  Sandbox sandbox_;
};

TEST_F(FsTreeFakeTest, VerifyFindsAChangedByteAndKeepsTheOldFile) {
  sandbox_.work().WriteFile("game.prg", "0123456789");
  server_.AddFile("/SD/game.prg", "the old one");
  // CorruptStores makes what is stored for game.prg differ at offset 7, which the read-back must
  // find and report.
  server_.CorruptStores("game.prg", 7);
  RunResult up = Run({"fs", "upload", "--verify", "game.prg", "/SD/game.prg"});
  EXPECT_EQ(up.status, 1) << up;
  EXPECT_NE(up.err.find("✗ Error: Verification failed\n  - verify failed: the copy stored for "
                        "/SD/game.prg differs from game.prg at offset 7; /SD/game.prg was left "
                        "as it was\n"),
            std::string::npos)
      << up;
  // The failed verification leaves the file already on the server as it was.
  EXPECT_EQ(server_.File("/SD/game.prg"), "the old one");

  // Without --verify nothing is read back.
  server_.ClearCommands();
  ASSERT_EQ(Run({"fs", "upload", "game.prg", "/SD/game.prg"}).status, 0);
  // rfind from position 0 tests for a prefix: no command in the second run starts with RETR.
  for (const std::string& command : server_.Commands()) EXPECT_NE(command.rfind("RETR", 0), 0u);
}

TEST_F(FsTreeFakeTest, CpVerifiesTheCopyAgainstWhatWasDownloaded) {
  server_.AddFile("/SD/a.prg", "abcdef");
  server_.AddDir("/USB0");
  // Only b.prg is corrupted, so the later copy to c.prg is stored intact.
  server_.CorruptStores("b.prg", 0);
  RunResult cp = Run({"fs", "cp", "--verify", "/SD/a.prg", "/USB0/b.prg"});
  EXPECT_EQ(cp.status, 1) << cp;
  EXPECT_NE(cp.err.find("Verification failed\n  - verify failed: the copy stored for "
                        "/USB0/b.prg differs from "),
            std::string::npos)
      << cp;
  // The text between the two checked pieces is not fixed by this test.
  EXPECT_NE(cp.err.find(" at offset 0; /USB0/b.prg was left as it was"), std::string::npos) << cp;
  // A copy that fails verification is not created at the destination.
  EXPECT_EQ(server_.File("/USB0/b.prg"), std::nullopt);

  server_.AddFile("/SD/c.prg", "xyz");
  RunResult good = Run({"fs", "cp", "--verify", "/SD/c.prg", "/USB0/c.prg"});
  EXPECT_EQ(good.status, 0) << good;
  EXPECT_EQ(server_.File("/USB0/c.prg"), "xyz");
}

// rm -r asks on a terminal; only an answer of yes deletes.
TEST_F(FsTreeFakeTest, RmAsksOnATerminal) {
  // y, and YES with a CR-LF ending, are taken as yes; n, an empty line and yep are not.
  struct Case {
    std::string typed;
    bool deleted;
  };
  for (const Case& c : std::vector<Case>{
           {"y\n", true}, {"YES\r\n", true}, {"n\n", false}, {"\n", false}, {"yep\n", false}}) {
    SCOPED_TRACE(c.typed);
    // The files are re-added each round, so a round that deleted the tree leaves the next one the
    // same files.
    server_.AddFile("/SD/t/a.prg", "a");
    server_.AddFile("/SD/t/sub/b.prg", "b");
    RunOptions options;
    options.env = {{"KELVO_HOST", server_.host()},
                   {"KELVO_FTP_PORT", std::to_string(server_.port())}};
    options.stdin_text = c.typed;
    // input_terminal makes standard input look like a terminal, so the program asks instead of
    // demanding --yes.
    options.input_terminal = true;
    RunResult rm = sandbox_.Run({"fs", "rm", "-r", "/SD/t"}, options);
    // The prompt opens stderr in every round, whatever the answer.
    EXPECT_EQ(rm.err.rfind("Remove /SD/t and everything in it? [y/N] ", 0), 0u) << rm;
    if (c.deleted) {
      EXPECT_EQ(rm.status, 0) << rm;
      // The counts are 2 files and 2 folders: /SD/t and /SD/t/sub.
      EXPECT_EQ(rm.out, "✓ Deleted\n  files: 2\n  folders: 2\n  path: /SD/t\n");
      EXPECT_FALSE(server_.HasDir("/SD/t"));
    } else {
      EXPECT_EQ(rm.status, 1) << rm;
      EXPECT_NE(rm.err.find("✗ Error: Deletion cancelled\n  - nothing was deleted\n"),
                std::string::npos)
          << rm;
      EXPECT_EQ(server_.File("/SD/t/sub/b.prg"), "b");
    }
  }
}

TEST_F(FsTreeFakeTest, RefusalsThatNeverConnect) {
  const TempDir& work = sandbox_.work();
  work.WriteFile("tree/good.prg", "x");
  // ':' is not allowed in a device name, and Same.prg and same.PRG collide on the device. Both
  // problems are reported in one refusal before anything is sent.
  work.WriteFile("tree/sub/a:b.prg", "x");
  work.WriteFile("tree/Same.prg", "x");
  work.WriteFile("tree/same.PRG", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"fs", "upload", "-r", "tree", "/SD/t"},
       "✗ Error: Upload failed\n"
       "  - the device cannot store these names; nothing was sent\n"
       "  - same.PRG: differs only in case from Same.prg, which the device takes for the same "
       "name\n"
       "  - sub/a:b.prg: the name holds ':', which the device's file system does not allow\n"},
      {{"fs", "rm", "-r", "/SD/t"},
       "✗ Error: Failed to delete\n  - /SD/t and everything in it would go; without a terminal "
       "to ask on, give --yes to confirm\n"},
      {{"fs", "rm", "-r", "--yes", "/SD/*"},
       "✗ Error: Failed to delete\n  - rm -r takes no wildcards\n"},
      {{"fs", "upload", "--verify", "-", "/SD/x"},
       "✗ Error: Upload failed\n  - --verify reads the local file again; standard input cannot "
       "be read twice\n"},
      {{"fs", "upload", "-r", "tree/good.prg", "/SD/x"},
       "✗ Error: Upload failed\n  - tree/good.prg is not a folder; leave out -r\n"},
      {{"fs", "upload", "tree", "/SD/x"},
       "✗ Error: Local path is a folder\n  - Use -r to upload a folder with everything in it\n"},
  };
  for (const Case& c : cases) {
    // Each case gets "y" on piped standard input, which rm -r must not take as a confirmation.
    RunResult run = Run(c.args, "y\n");
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.err, c.err) << run;
  }
  // One count covers all the cases: none of them opened a connection.
  EXPECT_EQ(server_.Connections(), 0);
}

}  // namespace
}  // namespace kelvo::testing
