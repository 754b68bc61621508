// The `fs` commands against the scripted FTP server: the exact commands the device sees,
// refusals the real servers will not make on demand, and the checks that keep a command
// from contacting the device at all.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/fs_servers.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/ftpfake/real_ftp_server.h"
#include "tests/support/run.h"
#include "tests/support/temporary_names.h"

namespace kelvo::testing {
namespace {

// A scripted server on port 21 of a loopback address of its own, and a sandbox to run in.
class FsFakeTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp stops the test before its body runs, so each test of this fixture, and of
  // the fixtures derived from it, sees a non-null server_.
  void SetUp() override {
    std::optional<std::string> address = FreeLoopbackAddress();
    if (!address) GTEST_SKIP() << "no loopback address with a free port 21 (needs root)";
    FakeFTPServer::Options options;
    options.address = *address;
    options.port = kFTPPort;
    server_ = std::make_unique<FakeFTPServer>(options);
  }

  // Every call runs the program in the same sandbox against the same server, so a test can run
  // several commands and then check what they left. env adds variables for that run only, such as
  // TMPDIR or KELVO_PASSWORD.
  RunResult Run(const std::vector<std::string>& args,
                std::map<std::string, std::string> env = {}) const {
    return RunAt(sandbox_, server_->host(), args, std::move(env));
  }

  // The commands received, without the log-in and data-connection set-up of each
  // connection, temporary names masked; QUIT stays and marks where a connection ended.
  std::vector<std::string> Operations() const {
    // These are the verbs a connection sends before its real work. Dropping them turns USER
    // anonymous, PASS guestpass, FEAT, TYPE I, EPSV, PASV, MLSD /SD/games, QUIT into MLSD
    // /SD/games, QUIT.
    static const std::vector<std::string> kSetUp = {"USER", "PASS", "FEAT", "TYPE",
                                                    "OPTS", "EPSV", "PASV", "PRET"};
    std::vector<std::string> operations;
    for (const std::string& line : server_->Commands()) {
      // find returns npos on a line without a space, and substr(0, npos) keeps the whole line. So
      // "MLSD /" gives MLSD, and "QUIT" gives QUIT, which is not in kSetUp and so is kept.
      const std::string verb = line.substr(0, line.find(' '));
      if (std::find(kSetUp.begin(), kSetUp.end(), verb) == kSetUp.end()) {
        operations.push_back(MaskTemporaryName(line));
      }
    }
    return operations;
  }

  // It is left null when SetUp skips, and it is made fresh for each test, so no file, scripted
  // reply or command log carries over between tests.
  std::unique_ptr<FakeFTPServer> server_;
  Sandbox sandbox_;
};

// Builds the two-line form of an error on stderr: "✗ Error: " and the message, then the detail on
// an indented "  - " line. Tests append further "  - " lines where the program adds hints, as the
// ls failure does.
std::string Failure(const std::string& message, const std::string& detail) {
  return "✗ Error: " + message + "\n  - " + detail + "\n";
}

TEST_F(FsFakeTest, LsPrintsTheListingAsATable) {
  server_->AddFile("/SD/games/b.prg", std::string(1234, 'b'));
  server_->AddDir("/SD/games/sub");

  RunResult run = Run({"fs", "ls", "/SD/games"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "📁 /SD/games\n"
            "\n"
            "      Name   Type  Size  \n"
            "----  -----  ----  ----  \n"
            "📄     b.prg  file  1234  \n"
            "📁     sub    dir   -     \n");
  // The full log, set-up included: the log-in is USER anonymous with PASS guestpass, and EPSV is
  // followed by PASV before the listing is asked for.
  EXPECT_EQ(server_->Commands(),
            (std::vector<std::string>{"USER anonymous", "PASS guestpass", "FEAT", "TYPE I", "EPSV",
                                      "PASV", "MLSD /SD/games", "QUIT"}));
}

// With no path the listing is of "/". Each entry carries Name, Size, IsDir and Type, and a folder
// shows Size 0.
TEST_F(FsFakeTest, LsWithoutPathListsTheRootAsJSON) {
  server_->AddFile("/a.prg", "aaa");
  server_->AddDir("/USB0");

  RunResult run = Run({"fs", "ls", "--json"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            "[\n"
            "  {\n"
            "    \"Name\": \"USB0\",\n"
            "    \"Size\": 0,\n"
            "    \"IsDir\": true,\n"
            "    \"Type\": \"dir\"\n"
            "  },\n"
            "  {\n"
            "    \"Name\": \"a.prg\",\n"
            "    \"Size\": 3,\n"
            "    \"IsDir\": false,\n"
            "    \"Type\": \"file\"\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(Operations(), (std::vector<std::string>{"MLSD /", "QUIT"}));
}

TEST_F(FsFakeTest, LsOfAnEmptyDirectoryIsANoteInTextAndAnEmptyListInJSON) {
  server_->AddDir("/SD/empty");
  // Both runs go to the same server. The text form writes a note to stdout, while the JSON form
  // writes an empty array and nothing to stderr.
  RunResult text = Run({"fs", "ls", "/SD/empty"});
  EXPECT_EQ(text.status, 0) << text;
  EXPECT_EQ(text.out, "ℹ Directory is empty: /SD/empty\n");
  RunResult json = Run({"fs", "ls", "/SD/empty", "--json"});
  EXPECT_EQ(json.status, 0) << json;
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(json.err, "");
}

TEST_F(FsFakeTest, LsFailureNamesTheServersReply) {
  // ScriptReply makes the fake answer MLSD with this refusal. The program wraps it in its own
  // wording and follows it with a line naming the path.
  server_->ScriptReply("MLSD", "550 No such directory.");
  RunResult run = Run({"fs", "ls", "/nowhere"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Failure("Failed to list directory",
                             "failed to list directory: 550 No such directory.") +
                         "  - /nowhere does not exist on the device\n");
}

TEST_F(FsFakeTest, RmDeletesAFileWithDeleAlone) {
  server_->AddFile("/USB0/old.prg", "x");
  RunResult run = Run({"fs", "rm", "/USB0/old.prg"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Deleted\n  path: /USB0/old.prg\n");
  // DELE succeeds on a file, so no RMD follows and one connection is enough.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"DELE /USB0/old.prg", "QUIT"}));
  EXPECT_FALSE(server_->File("/USB0/old.prg"));
}

TEST_F(FsFakeTest, RmFallsBackToRemovingADirectory) {
  server_->AddDir("/SD/empty-dir");
  // DELE does not remove the folder, so the program falls back to RMD. Each attempt uses a
  // connection of its own, closed with QUIT.
  RunResult run = Run({"fs", "rm", "/SD/empty-dir"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Deleted\n  path: /SD/empty-dir\n");
  // Two operations, two connections.
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"DELE /SD/empty-dir", "QUIT", "RMD /SD/empty-dir", "QUIT"}));
  EXPECT_EQ(server_->Connections(), 2);
  EXPECT_FALSE(server_->HasDir("/SD/empty-dir"));
}

TEST_F(FsFakeTest, RmReportsOnlyTheDirectoryRemovalsRefusal) {
  server_->AddFile("/SD/locked.prg", "x");
  // Both refusals are scripted against a plain file: DELE fails though the file exists, and RMD
  // fails because it is not a folder. Only the RMD reply reaches the error.
  server_->ScriptReply("DELE", "550 Delete refused.");
  server_->ScriptReply("RMD", "550 Not a directory.");
  RunResult run = Run({"fs", "rm", "/SD/locked.prg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            Failure("Failed to delete", "failed to delete directory: 550 Not a directory."));
  // Then one look-up, which finds the file: nothing is added to the device's words.
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"DELE /SD/locked.prg", "QUIT", "RMD /SD/locked.prg", "QUIT",
                                      "MLST /SD/locked.prg", "SIZE /SD/locked.prg", "QUIT"}));
}

TEST_F(FsFakeTest, MkdirCreatesOneDirectory) {
  server_->AddDir("/USB0");
  RunResult run = Run({"fs", "mkdir", "/USB0/newgames"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Directory created\n  path: /USB0/newgames\n");
  EXPECT_EQ(Operations(), (std::vector<std::string>{"MKD /USB0/newgames", "QUIT"}));
  EXPECT_TRUE(server_->HasDir("/USB0/newgames"));
}

TEST_F(FsFakeTest, MkdirCreatesNoParents) {
  // No /USB0 exists on this server, so MKD fails with the fake's own 550 reply. The single MKD in
  // the log shows the program does not make /USB0 first.
  RunResult run = Run({"fs", "mkdir", "/USB0/a/b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure("Failed to create directory",
                             "failed to create directory: 550 Create directory operation failed."));
  EXPECT_EQ(Operations(), (std::vector<std::string>{"MKD /USB0/a/b", "QUIT"}));
}

TEST_F(FsFakeTest, MvRenames) {
  server_->AddFile("/USB0/old-name.prg", "game");
  RunResult run = Run({"fs", "mv", "/USB0/old-name.prg", "/USB0/new-name.prg"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Moved/renamed\n  from: /USB0/old-name.prg\n  to: /USB0/new-name.prg\n");
  // RNFR and RNTO share one connection, as an FTP rename requires, and the file keeps its content
  // under the new name.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"RNFR /USB0/old-name.prg",
                                                    "RNTO /USB0/new-name.prg", "QUIT"}));
  EXPECT_EQ(server_->File("/USB0/new-name.prg"), "game");
}

TEST_F(FsFakeTest, MvFailureNamesTheServersReply) {
  // With RNFR refused, RNTO is never sent.
  server_->ScriptReply("RNFR", "550 No such file.");
  RunResult run = Run({"fs", "mv", "/USB0/a", "/USB0/b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure("Failed to move/rename", "failed to rename: 550 No such file."));
  EXPECT_EQ(Operations(), (std::vector<std::string>{"RNFR /USB0/a", "QUIT"}));
}

TEST_F(FsFakeTest, CpDownloadsThenUploadsAndLeavesNothingBehind) {
  // TMPDIR points at an empty folder owned by this test, so the last check can see that the local
  // copy made between download and upload is gone.
  const std::string payload = TestPayload(70000);
  server_->AddFile("/USB0/game.prg", payload);
  TempDir temp;
  RunResult run =
      Run({"fs", "cp", "/USB0/game.prg", "/SD/backup/game.prg"}, {{"TMPDIR", temp.path()}});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            "ℹ Copying file...\n✓ File copied\n  from: /USB0/game.prg\n"
            "  to: /SD/backup/game.prg\n");
  // The target is looked at first: a folder there would take the file under its own name.
  EXPECT_EQ(Operations(), (std::vector<std::string>{
                              "MLST /SD/backup/game.prg", "CWD /SD/backup/game.prg", "QUIT",
                              "RETR /USB0/game.prg", "QUIT", "MKD /SD", "MKD /SD/backup",
                              "STOR /SD/backup/.game.prg.~", "SIZE /SD/backup/.game.prg.~",
                              "RNFR /SD/backup/.game.prg.~", "RNTO /SD/backup/game.prg", "QUIT"}));
  // The log shows three connections. One looks at the target, one fetches the source with RETR,
  // and one makes each parent folder with MKD, stores under a temporary name, checks its SIZE and
  // renames it into place.
  EXPECT_EQ(server_->File("/SD/backup/game.prg"), payload);
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{});
}

// Also shows that the temporary file goes where TMPDIR says, which the checks of an empty
// TMPDIR above rely on.
TEST_F(FsFakeTest, CpWithoutATemporaryFolderNeverConnects) {
  TempDir temp;
  // TMPDIR names a folder that does not exist, so making the local temporary file fails, and that
  // happens before any connection is opened.
  RunResult run =
      Run({"fs", "cp", "/USB0/a.prg", "/USB0/b.prg"}, {{"TMPDIR", temp.Join("missing")}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // rfind from position 0 tests only for a prefix, since the reason that follows comes from the
  // operating system.
  EXPECT_EQ(run.err.rfind("✗ Error: Failed to create temp file\n  - ", 0), 0u) << run.err;
  EXPECT_EQ(server_->Connections(), 0);
}

// One failing cp. name picks the set-up in the test body and names the test; message and detail
// are the expected error; operations is the expected command log.
struct CpFailure {
  const char* name;
  const char* message;
  const char* detail;
  std::vector<std::string> operations;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const CpFailure& c, std::ostream* os) { *os << c.name; }

// Each CpFailure runs through the FsFakeTest set-up, so a skip there skips every case.
class FsCpFailureTest : public FsFakeTest, public ::testing::WithParamInterface<CpFailure> {};

TEST_P(FsCpFailureTest, RemovesTheTemporaryFile) {
  const CpFailure& c = GetParam();
  server_->AddDir("/USB0/games");
  server_->AddFile("/USB0/game.prg", "game");
  // Only StoreRefused scripts the 452 on STOR. SourceIsADirectory instead gives a folder as the
  // source, which RETR cannot fetch.
  if (std::string(c.name) == "StoreRefused") server_->ScriptClosingReply("STOR", "452 Disk full.");
  const std::string source =
      std::string(c.name) == "SourceIsADirectory" ? "/USB0/games" : "/USB0/game.prg";
  TempDir temp;
  RunResult run = Run({"fs", "cp", source, "/USB0/copy.prg"}, {{"TMPDIR", temp.path()}});
  EXPECT_EQ(run.status, 1);
  // The progress note is printed before either failure, so stdout holds it alone.
  EXPECT_EQ(run.out, "ℹ Copying file...\n");
  EXPECT_EQ(run.err, Failure(c.message, c.detail));
  EXPECT_EQ(Operations(), c.operations);
  // Whichever step fails, the local temporary copy is removed.
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{});
}

// SourceIsADirectory stops after the failed RETR, so no upload connection opens. StoreRefused gets
// as far as STOR and then deletes the remote temporary name with DELE. The case names also become
// the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsCpFailureTest,
    ::testing::Values(CpFailure{"SourceIsADirectory",
                                "Failed to download source",
                                "FTP download failed: 550 Failed to open file.",
                                {"MLST /USB0/copy.prg", "CWD /USB0/copy.prg", "QUIT",
                                 "RETR /USB0/games", "QUIT"}},
                      CpFailure{"StoreRefused",
                                "Failed to upload to destination",
                                "FTP upload failed: 1 error occurred:\n\t* 452 Disk full.\n\n",
                                {"MLST /USB0/copy.prg", "CWD /USB0/copy.prg", "QUIT",
                                 "RETR /USB0/game.prg", "QUIT", "MKD /USB0",
                                 "STOR /USB0/.copy.prg.~", "DELE /USB0/.copy.prg.~", "QUIT"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FsFakeTest, DownloadBrokenOffKeepsTheExistingFile) {
  server_->AddFile("/USB0/big.prg", TestPayload(200000));
  // DropNextTransfer breaks off the next data transfer, which here is the RETR of this 200000-byte
  // file.
  server_->DropNextTransfer(5000);
  sandbox_.work().WriteFile("keep.prg", "precious");

  RunResult run = Run({"fs", "download", "/USB0/big.prg", "keep.prg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "ℹ Downloading /USB0/big.prg to keep.prg...\n");
  // Only the start of the error is fixed, since the detail of the broken transfer is not.
  EXPECT_NE(run.err.find("✗ Error: Download failed\n  - "), std::string::npos) << run.err;
  EXPECT_EQ(sandbox_.work().ReadFile("keep.prg"), "precious");
  // keep.prg is not written over, and no partial file is left beside it.
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{"keep.prg"});
}

TEST_F(FsFakeTest, DownloadReplacesAnExistingFileKeepingItsPermissions) {
  server_->AddFile("/USB0/games/game.prg", "new content");
  sandbox_.work().WriteFile("out/game.prg", "old");
  const std::filesystem::path local = sandbox_.work().Join("out/game.prg");
  constexpr auto kMode = std::filesystem::perms(0640);
  // The mode is set on the existing file beforehand and checked unchanged after the file is
  // replaced.
  std::filesystem::permissions(local, kMode);
  RunResult run = Run({"fs", "download", "/USB0/games/game.prg", "out/game.prg"});
  EXPECT_EQ(run.status, 0) << run;
  // The size line reads 11 bytes, the length of "new content".
  EXPECT_EQ(run.out,
            "ℹ Downloading /USB0/games/game.prg to out/game.prg...\n"
            "✓ Downloaded game.prg\n  local: out/game.prg\n  remote: /USB0/games/game.prg\n"
            "  size: 11 bytes\n");
  EXPECT_EQ(sandbox_.work().ReadFile("out/game.prg"), "new content");
  EXPECT_EQ(std::filesystem::status(local).permissions(), kMode);
  // No temporary file is left beside the replaced one.
  EXPECT_EQ(FolderNames(sandbox_.work().Join("out")), std::vector<std::string>{"game.prg"});
  EXPECT_EQ(Operations(), (std::vector<std::string>{"RETR /USB0/games/game.prg", "QUIT"}));
}

TEST_F(FsFakeTest, NetworkPasswordIsTheFTPPassword) {
  server_->AddFile("/a.prg", "a");
  // KELVO_PASSWORD is sent as the PASS argument in place of guestpass.
  RunResult run = Run({"fs", "ls", "/"}, {{"KELVO_PASSWORD", "s3cret"}});
  EXPECT_EQ(run.status, 0) << run;
  // at(1) is the PASS line because USER comes first in the log.
  EXPECT_EQ(server_->Commands().at(1), "PASS s3cret");
  // The password reaches the server but is not printed.
  EXPECT_EQ(run.out.find("s3cret"), std::string::npos);
}

// Checks that end a command before it connects: the server must see no connection at all.
struct FsRefusedCase {
  const char* name;
  // args is the whole command line, and err is the exact stderr expected.
  std::vector<std::string> args;
  std::string err;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const FsRefusedCase& c, std::ostream* os) { *os << c.name; }

class FsRefusedTest : public FsFakeTest, public ::testing::WithParamInterface<FsRefusedCase> {};

TEST_P(FsRefusedTest, NeverConnects) {
  // A real file and a real folder in the working folder, so that the upload cases are refused for
  // the reason named and not for a missing local path.
  sandbox_.work().WriteFile("game.prg", "game");
  sandbox_.work().WriteFile("folder/inside.prg", "x");
  RunResult run = Run(GetParam().args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_EQ(server_->Connections(), 0);
}

// shown is the path as the message prints it, with control characters escaped. The argument
// "/USB0/a\r" appears as /USB0/a followed by a backslash and the letter r, written "\\r" in C++.
std::string Unsafe(const std::string& message, const std::string& shown) {
  return Failure(message, "device path \"" + shown +
                              "\" holds a carriage return, line feed or NUL byte, which FTP "
                              "cannot carry");
}

// Each device path holds a line break, most of them followed by a second FTP command such as DELE
// x. The cp cases show that the source is checked under the download message and the destination
// under the upload message. The first two cases fail on the local side: a missing file, and a
// folder without -r.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsRefusedTest,
    ::testing::Values(FsRefusedCase{"UploadMissingLocalFile",
                                    {"fs", "upload", "./missing.prg", "/USB0/missing.prg"},
                                    Failure("Local file not found",
                                            "stat ./missing.prg: No such file or directory")},
                      FsRefusedCase{"UploadDirectory",
                                    {"fs", "upload", "folder", "/USB0/folder"},
                                    Failure("Local path is a folder",
                                            "Use -r to upload a folder with everything in it")},
                      FsRefusedCase{"LsLineFeed",
                                    {"fs", "ls", "/USB0\nDELE x"},
                                    Unsafe("Failed to list directory", "/USB0\\nDELE x")},
                      FsRefusedCase{"UploadCarriageReturn",
                                    {"fs", "upload", "game.prg", "/USB0/a\r\nDELE x"},
                                    Unsafe("Upload failed", "/USB0/a\\r\\nDELE x")},
                      FsRefusedCase{"DownloadLineFeed",
                                    {"fs", "download", "/USB0/a\nRMD /", "out.prg"},
                                    Unsafe("Download failed", "/USB0/a\\nRMD /")},
                      FsRefusedCase{"MkdirLineFeed",
                                    {"fs", "mkdir", "/USB0/a\n"},
                                    Unsafe("Failed to create directory", "/USB0/a\\n")},
                      FsRefusedCase{"RmCarriageReturn",
                                    {"fs", "rm", "/USB0/a\r"},
                                    Unsafe("Failed to delete", "/USB0/a\\r")},
                      FsRefusedCase{"MvDestination",
                                    {"fs", "mv", "/USB0/a", "/USB0/b\nDELE c"},
                                    Unsafe("Failed to move/rename", "/USB0/b\\nDELE c")},
                      FsRefusedCase{"CpSource",
                                    {"fs", "cp", "/USB0/a\n", "/USB0/b"},
                                    Unsafe("Failed to download source", "/USB0/a\\n")},
                      FsRefusedCase{"CpDestination",
                                    {"fs", "cp", "/USB0/a", "/USB0/b\n"},
                                    Unsafe("Failed to upload to destination", "/USB0/b\\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// A loopback address with nothing listening, so the dial itself fails. Only the start of the
// message is fixed, because the rest comes from the operating system.
TEST(FsDialTest, NoServerFailsWithTheDialError) {
  std::optional<std::string> address = FreeLoopbackAddress();
  if (!address) GTEST_SKIP() << "no loopback address with a free port 21 (needs root)";
  Sandbox sandbox;
  RunResult run = RunAt(sandbox, *address, {"fs", "mkdir", "/USB0/x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("✗ Error: Failed to create directory\n  - FTP dial failed: ", 0), 0u)
      << run.err;
}

}  // namespace
}  // namespace kelvo::testing
