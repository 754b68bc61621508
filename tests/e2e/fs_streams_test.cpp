// `fs upload` and `fs download` in scripts: "-" for standard input and output, a download
// without a local name or into a folder, and the --verbose trace of the FTP exchange.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/fs_servers.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

class FsStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<std::string> address = FreeLoopbackAddress();
    // The fake server also needs port 21 on its own loopback address, which takes root.
    if (!address) GTEST_SKIP() << "no loopback address with a free port 21 (needs root)";
    FakeFTPServer::Options options;
    options.address = *address;
    options.port = kFTPPort;
    server_ = std::make_unique<FakeFTPServer>(options);
    // One file that every test but the pipe test reads.
    server_->AddFile("/SD/games/game.prg", kContent);
  }

  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    options.env["KELVO_HOST"] = server_->host();
    return sandbox_.Run(args, options);
  }

  // The explicit length 6 keeps the NUL byte; with 0xff and CR LF this makes 3006 bytes, which
  // must come back unchanged.
  const std::string kContent = std::string("\x01\x08\x00\xff\r\n", 6) + std::string(3000, 'g');
  std::unique_ptr<FakeFTPServer> server_;
  Sandbox sandbox_;
};

TEST_F(FsStreamsTest, DownloadPicksTheLocalNameLikeCp) {
  struct Case {
    std::vector<std::string> args;
    std::string written;  // relative to the working folder
  };
  for (const Case& c : std::vector<Case>{
           {{"fs", "download", "/SD/games/game.prg"}, "game.prg"},
           {{"fs", "download", "/SD/games/game.prg", "into"}, "into/game.prg"},
           {{"fs", "download", "/SD/games/game.prg", "into/"}, "into/game.prg"},
           {{"fs", "download", "/SD/games/game.prg", "named.prg"}, "named.prg"},
       }) {
    SCOPED_TRACE(c.written);
    // Each case starts over: into and game.prg from the previous case are removed and into is made
    // again empty, so an earlier result cannot satisfy a later check.
    std::filesystem::remove_all(sandbox_.work().path() + "/into");
    std::filesystem::remove(sandbox_.work().Join("game.prg"));
    std::filesystem::create_directory(sandbox_.work().Join("into"));
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(sandbox_.work().ReadFile(c.written), kContent);
  }
}

TEST_F(FsStreamsTest, DownloadToDashWritesOnlyTheFileToStandardOutput) {
  // With plain text and with --json alike, standard output holds only the file's bytes.
  for (const char* json : {"--no-color", "--json"}) {
    RunResult run = Run({"fs", "download", "/SD/games/game.prg", "-", json});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, kContent) << json;
    EXPECT_EQ(run.err, "");
  }
  // Nothing was written into the working folder.
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{});
}

// A reader that takes what it wants and quits: kelvo stops without a word, as any tool in
// a pipe does. The file is far larger than a pipe holds, so writes go on after `head` left.
TEST_F(FsStreamsTest, DownloadToAReaderThatQuitsEndsQuietly) {
  server_->AddFile("/SD/big.bin", std::string(4 << 20, 'b'));
  // bash runs kelvo ($0) with the given arguments piped into head -c 10, then exits with kelvo's
  // status from PIPESTATUS[0] rather than head's.
  RunResult run = RunProgram(
      "/bin/bash",
      {"-c", "\"$0\" \"$@\" | head -c 10; exit ${PIPESTATUS[0]}", KELVO_BINARY, "fs",
       "download", "/SD/big.bin", "-"},
      sandbox_.work().path(),
      {{"HOME", sandbox_.home().path()}, {"PATH", "/usr/bin:/bin"}, {"KELVO_HOST", server_->host()}},
      false, "");
  // Exit 0 and an empty standard error: the reader quitting is not reported as an error.
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "bbbbbbbbbb");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{});
}

TEST_F(FsStreamsTest, UploadFromDashStoresStandardInputAndReportsItsSize) {
  RunResult run =
      Run({"fs", "upload", "-", "/SD/new/piped.prg", "--json"}, {.stdin_text = kContent});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(server_->File("/SD/new/piped.prg"), kContent);
  EXPECT_NE(run.out.find("\"size\": \"3006 bytes\""), std::string::npos) << run;
}

TEST_F(FsStreamsTest, VerboseTracesTheFTPExchangeOnStandardErrorWithoutThePassword) {
  // The password comes from the environment, so it can only appear in the trace.
  RunResult run = Run({"fs", "ls", "/SD/games", "--verbose", "--json"},
                      {.env = {{"KELVO_PASSWORD", "sesame"}}});
  EXPECT_EQ(run.status, 0) << run;
  // The trace goes only to standard error, keeping the JSON on standard output clean.
  EXPECT_EQ(run.out.find("→"), std::string::npos) << run;
  EXPECT_NE(run.err.find("→ USER anonymous\n← 331 "), std::string::npos) << run;
  // The password is shown masked as ****, and the check below makes sure it appears nowhere.
  EXPECT_NE(run.err.find("→ PASS ****\n← 230 "), std::string::npos) << run;
  EXPECT_NE(run.err.find("→ MLSD /SD/games\n← 150 "), std::string::npos) << run;
  EXPECT_EQ(run.err.find("sesame"), std::string::npos) << run;
}

}  // namespace
}  // namespace kelvo::testing
