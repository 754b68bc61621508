// The `fs` commands against FTP servers that misbehave the way real networks and servers do:
// silence, stalls, short transfers, a PASV reply naming another host, and a user who presses
// Ctrl-C (or a service manager that sends SIGTERM) halfway through a transfer.

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/fs_servers.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/run.h"
#include "tests/support/temporary_names.h"

namespace kelvo::testing {
namespace {

// Short enough that a silent server costs the test well under a second.
constexpr char kShortLimit[] = "400";

class FsFaultsTest : public ::testing::Test {
 protected:
  // Starts a scripted server on port 21 of a loopback address of its own.
  void Start(FakeFTPServer::Options options = {}) {
    std::optional<std::string> address = FreeLoopbackAddress();
    if (!address) GTEST_SKIP() << "no loopback address with a free port 21 (needs root)";
    options.address = *address;
    options.port = kFTPPort;
    server_ = std::make_unique<FakeFTPServer>(options);
  }

  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    options.env["KELVO_HOST"] = server_->host();
    return sandbox_.Run(args, options);
  }

  // Whether the server received `command` (temporary names masked).
  bool Saw(const std::string& command) const {
    for (const std::string& line : server_->Commands()) {
      if (MaskTemporaryName(line) == command) return true;
    }
    return false;
  }

  std::unique_ptr<FakeFTPServer> server_;
  Sandbox sandbox_;
};

TEST_F(FsFaultsTest, ASilentServerIsGivenUpOnAfterTheLimit) {
  FakeFTPServer::Options options;
  options.greeting = "";  // accepts the connection, never says a word
  Start(options);
  if (!server_) return;
  RunResult run = Run({"fs", "ls", "/"}, {.env = {{"KELVO_NET_TIMEOUT_MS", kShortLimit}}});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("timeout of 400ms exceeded while awaiting the reply"), std::string::npos)
      << run;
}

TEST_F(FsFaultsTest, AStalledDownloadIsGivenUpOnAndTheOldFileStays) {
  Start();
  if (!server_) return;
  server_->AddFile("/SD/a.bin", std::string(5000, 'n'));
  server_->StallNextTransfer(1000);
  sandbox_.work().WriteFile("a.bin", "old content");

  RunResult run = Run({"fs", "download", "/SD/a.bin", "a.bin"},
                      {.env = {{"KELVO_NET_TIMEOUT_MS", kShortLimit}}});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("timeout of 400ms exceeded while reading the data connection"),
            std::string::npos)
      << run;
  EXPECT_EQ(sandbox_.work().ReadFile("a.bin"), "old content");
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{"a.bin"});
}

TEST_F(FsFaultsTest, ATransferThatKeepsMovingIsNeverCut) {
  Start();
  if (!server_) return;
  // Eight pieces 200 ms apart take longer than the whole limit, but no wait comes near it.
  const std::string content(8 * 1000, 'm');
  server_->AddFile("/SD/slow.bin", content);
  server_->TrickleNextTransfer(1000, std::chrono::milliseconds(200));

  RunResult run = Run({"fs", "download", "/SD/slow.bin", "slow.bin"},
                      {.env = {{"KELVO_NET_TIMEOUT_MS", "1000"}}});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(sandbox_.work().ReadFile("slow.bin"), content);
}

TEST_F(FsFaultsTest, DataGoesToTheControlConnectionsHostWhateverPasvNames) {
  FakeFTPServer::Options options;
  options.pasv_address = "127.255.255.254";  // loopback, and nothing listens there
  Start(options);
  if (!server_) return;
  server_->AddFile("/SD/x.prg", "abc");

  RunResult run = Run({"fs", "download", "/SD/x.prg", "x.prg"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(sandbox_.work().ReadFile("x.prg"), "abc");
}

TEST_F(FsFaultsTest, AShortDownloadAnswered226FailsAndKeepsTheOldFile) {
  Start();
  if (!server_) return;
  server_->AddFile("/SD/half.bin", std::string(1000, 'h'));
  server_->CutNextTransfer(500);
  sandbox_.work().WriteFile("half.bin", "good");

  RunResult run = Run({"fs", "download", "/SD/half.bin", "half.bin"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("the transfer ended after 500 of the 1000 bytes announced"),
            std::string::npos)
      << run;
  EXPECT_EQ(sandbox_.work().ReadFile("half.bin"), "good");
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{"half.bin"});
}

// A folder job cut short names where it stopped, without listing hundreds of names.
TEST_F(FsFaultsTest, AFolderDownloadCutShortCountsWhatWasNotCopied) {
  Start();
  if (!server_) return;
  for (int i = 1; i <= 12; ++i) server_->AddFile(fmt::format("/SD/t/f{:02}.prg", i), "data");
  server_->ScriptReply("RETR", "550 File gone.");
  RunResult run = Run({"fs", "download", "-r", "/SD/t", "back"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("  - copied (0 files, 0 bytes): none\n"
                         "  - not copied (12 files): f01.prg, f02.prg, f03.prg, f04.prg, f05.prg "
                         "and 7 more\n"),
            std::string::npos)
      << run;
}

struct StopSignal {
  const char* name;
  int number;
  int status;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const StopSignal& c, std::ostream* os) { *os << c.name; }

class FsStopTest : public FsFaultsTest, public ::testing::WithParamInterface<StopSignal> {};

// The one line on standard error that says what was undone.
void ExpectOneLine(const RunResult& run, const std::string& part) {
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run;
  EXPECT_NE(run.err.find(part), std::string::npos) << run;
}

TEST_P(FsStopTest, AnInterruptedDownloadLeavesTheLocalFileAsItWas) {
  Start();
  if (!server_) return;
  server_->AddFile("/SD/big.bin", std::string(50000, 'b'));
  server_->StallNextTransfer(20000);
  sandbox_.work().WriteFile("big.bin", "the old file");

  FakeFTPServer* server = server_.get();
  RunResult run =
      Run({"fs", "download", "/SD/big.bin", "big.bin"},
          {.signal_when = [server] { return server->Stalled(); }, .signal = GetParam().number});
  EXPECT_EQ(run.status, GetParam().status) << run;
  ExpectOneLine(run, "interrupted");
  EXPECT_EQ(run.out.find("Downloaded"), std::string::npos) << run;
  EXPECT_EQ(sandbox_.work().ReadFile("big.bin"), "the old file");
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{"big.bin"});
  server_->Connections();  // waits for the server to see the connection end
  EXPECT_EQ(server_->LastDataEnding(), "reset");
}

TEST_P(FsStopTest, ADownloadWhoseDataKeepsComingStopsAtTheSignal) {
  Start();
  if (!server_) return;
  // 100 bytes every 20 ms: eight seconds in all, and never a pause a wait would notice.
  server_->AddFile("/SD/slow.bin", std::string(40000, 'k'));
  server_->TrickleNextTransfer(100, std::chrono::milliseconds(20));

  // The signal comes while the data is moving, a few hundred milliseconds in.
  auto first_look = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  RunResult run = Run({"fs", "download", "/SD/slow.bin", "slow.bin"},
                      {.signal_when =
                           [first_look] {
                             const auto now = std::chrono::steady_clock::now();
                             if (!*first_look) *first_look = now;
                             return now - **first_look > std::chrono::milliseconds(500);
                           },
                       .signal = GetParam().number});
  EXPECT_EQ(run.status, GetParam().status) << run;
  ExpectOneLine(run, "interrupted; nothing was written to slow.bin");
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{});
}

// Standard output on a terminal gives it colour; standard error, a pipe here, gets none.
TEST_P(FsStopTest, TheInterruptLineHasNoColourWhereStandardErrorIsNoTerminal) {
  Start();
  if (!server_) return;
  server_->AddFile("/SD/big.bin", std::string(50000, 'b'));
  server_->StallNextTransfer(20000);
  FakeFTPServer* server = server_.get();
  RunResult run = Run({"fs", "download", "/SD/big.bin", "big.bin"},
                      {.terminal = true,
                       .signal_when = [server] { return server->Stalled(); },
                       .signal = GetParam().number});
  EXPECT_EQ(run.status, GetParam().status) << run;
  ExpectOneLine(run, "✗ Download failed: interrupted");
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run;
}

TEST_P(FsStopTest, AnInterruptedUploadIsResetAndOnlyItsOwnCopyDeleted) {
  FakeFTPServer::Options options;
  options.keep_partial_stores = true;  // as the device does
  Start(options);
  if (!server_) return;
  server_->AddFile("/USB0/cut.prg", "the old file");

  // Standard input stays open: the upload waits for more until the signal comes.
  const std::string sent(3000, 's');
  FakeFTPServer* server = server_.get();
  RunResult run = Run({"fs", "upload", "-", "/USB0/cut.prg"},
                      {.stdin_text = sent,
                       .signal_when = [server] { return server->ReceivedBytes() >= 3000; },
                       .signal = GetParam().number});
  EXPECT_EQ(run.status, GetParam().status) << run;
  ExpectOneLine(run, "interrupted; /USB0/cut.prg on the device was left as it was");
  EXPECT_TRUE(Saw("DELE /USB0/.cut.prg.~"));
  EXPECT_FALSE(Saw("DELE /USB0/cut.prg"));
  EXPECT_EQ(server_->LastDataEnding(), "reset");
  EXPECT_EQ(server_->File("/USB0/cut.prg"), "the old file");
}

INSTANTIATE_TEST_SUITE_P(Signals, FsStopTest,
                         ::testing::Values(StopSignal{"SIGINT", SIGINT, 130},
                                           StopSignal{"SIGTERM", SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::testing
