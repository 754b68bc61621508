// A busy FTP server: a login turned away with 421 and a refused data connection are tried
// again after short pauses; everything else is reported at once, and nothing that may have
// changed the device's files is sent twice.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/ftpfake/fake_ftp_server.h"

namespace kelvo::api {
namespace {

using kelvo::testing::FakeFTPServer;
using std::chrono::milliseconds;

// The reply the fake sends when it turns a connection away as busy.
constexpr char kBusy[] = "421 Too many FTP connections, try again later.";

// Short pauses keep the tests quick; the schedule's length is what counts here.
Client BusyClientFor(const FakeFTPServer& server) {
  // Only FTPPort matters for the FTP calls made in these tests.
  Client client = NewClient(server.host(), 80, false);
  client.FTPPort = server.port();
  // Three pauses allow four attempts in all, which is the count the tests check.
  client.BusyPauses = std::vector<milliseconds>{milliseconds(1), milliseconds(2), milliseconds(3)};
  return client;
}

// Counts the recorded command lines that begin with verb; for example, "MKD /new" counts under
// "MKD".
int Count(const std::vector<std::string>& lines, std::string_view verb) {
  int n = 0;
  for (const std::string& line : lines) n += line.starts_with(verb) ? 1 : 0;
  return n;
}

// A PASV reply naming a port of the server's address where nothing listens.
std::string PasvToClosedPort() {
  // A fake server is started and then destroyed only to obtain a port that no longer listens.
  std::uint16_t closed;
  {
    FakeFTPServer gone;
    closed = gone.port();
  }
  // PASV gives the port as two bytes. Port 50000 becomes 195,80, because 195 * 256 + 80 = 50000.
  return fmt::format("227 Entering Passive Mode (127,0,0,1,{},{}).", closed / 256, closed % 256);
}

TEST(FTPBusyTest, ALoginTurnedAwayIsTriedAgain) {
  FakeFTPServer server;
  // Two connections are turned away and the third succeeds, so there are three connections but MKD
  // is sent only once.
  server.TurnAwayNextConnections(2, kBusy);
  ASSERT_TRUE(BusyClientFor(server).FTPMkdir("/new"));
  EXPECT_EQ(server.Connections(), 3);
  EXPECT_EQ(Count(server.Commands(), "MKD"), 1);
  EXPECT_TRUE(server.HasDir("/new"));
}

TEST(FTPBusyTest, AServerBusyThroughoutIsReportedInItsOwnWords) {
  FakeFTPServer server;
  server.TurnAwayNextConnections(10, kBusy);
  EXPECT_EQ(BusyClientFor(server).FTPMkdir("/new").error(),
            fmt::format("FTP dial failed: {}; still busy after 4 tries in 0.0s", kBusy));
  EXPECT_EQ(server.Connections(), 4);
}

TEST(FTPBusyTest, A421ToTheUserCommandIsTriedAgain) {
  FakeFTPServer server;
  server.ScriptReply("USER", kBusy);
  ASSERT_TRUE(BusyClientFor(server).FTPMkdir("/new"));
  // The scripted 421 affects a single USER, so the second session logs in.
  EXPECT_EQ(server.Connections(), 2);
}

TEST(FTPBusyTest, OtherLoginFailuresAreNotTriedAgain) {
  const struct {
    const char* name;
    const char* greeting;
    const char* user_reply;
    const char* want;
  } cases[] = {
      {"refused greeting", "530 Go away.", nullptr, "FTP dial failed: 530 Go away."},
      {"another 4xx", "450 Not now.", nullptr, "FTP dial failed: 450 Not now."},
      {"login refused", "220 Ready.", "530 Anonymous access denied.",
       "FTP login failed: Anonymous access denied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFTPServer::Options options;
    options.greeting = c.greeting;
    FakeFTPServer server(options);
    if (c.user_reply != nullptr) server.ScriptReply("USER", c.user_reply);
    EXPECT_EQ(BusyClientFor(server).FTPMkdir("/x").error(), c.want);
    EXPECT_EQ(server.Connections(), 1);
  }
}

// A refused data connection is retried inside the same session: PASV goes out twice, while the
// transfer command goes out once.
TEST(FTPBusyTest, ARefusedDataConnectionIsOpenedAgainBeforeTheCommand) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("a.prg", "program");
  FakeFTPServer server;
  server.AddDir("/SD");
  server.AddFile("/SD/b.prg", "bytes");
  const std::string refused = PasvToClosedPort();
  const struct {
    const char* name;
    const char* pasv_reply;  // nullptr: a port nobody listens on
    std::function<bool(const Client&)> run;
    const char* verb;
  } cases[] = {
      {"store, refused connection", nullptr,
       [&](const Client& c) { return c.FTPUpload(file, "/SD/a.prg").has_value(); }, "STOR"},
      {"retrieve, refused connection", nullptr,
       [&](const Client& c) {
         return c.FTPDownload("/SD/b.prg", scratch.path() + "/b.prg").has_value();
       },
       "RETR"},
      {"listing, PASV refused", "425 Can't open data connection.",
       [](const Client& c) { return c.FTPList("/SD").has_value(); }, "MLSD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearCommands();
    const int connections = server.Connections();
    // Only one PASV reply is scripted, so the second PASV gets the fake's usual answer.
    server.ScriptReply("PASV", c.pasv_reply != nullptr ? c.pasv_reply : refused);
    EXPECT_TRUE(c.run(BusyClientFor(server)));
    const std::vector<std::string> commands = server.Commands();
    EXPECT_EQ(Count(commands, "PASV"), 2);
    EXPECT_EQ(Count(commands, c.verb), 1);
    EXPECT_EQ(server.Connections(), connections + 1) << "the same session goes on";
  }
  EXPECT_EQ(server.File("/SD/a.prg"), "program");
}

TEST(FTPBusyTest, DataConnectionsRefusedThroughoutSendNoCommand) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("a.prg", "program");
  FakeFTPServer server;
  server.AddDir("/SD");
  const std::string refused = PasvToClosedPort();
  // Four refused PASV replies use up the first attempt and all three pauses.
  for (int i = 0; i < 4; ++i) server.ScriptReply("PASV", refused);
  Result<std::uint64_t> stored = BusyClientFor(server).FTPUpload(file, "/SD/a.prg");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("FTP upload failed: data connection to 127.0.0.1:"))
      << stored.error();
  EXPECT_TRUE(stored.error().ends_with("Connection refused; still busy after 4 tries in 0.0s"))
      << stored.error();
  // Since no data connection ever opened, STOR was never sent and no file was created.
  EXPECT_EQ(Count(server.Commands(), "STOR"), 0);
  EXPECT_FALSE(server.File("/SD/a.prg"));
}

// A store the server refuses after it began may have changed the file: never sent again.
TEST(FTPBusyTest, ARefusedStoreIsNotRepeated) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("a.prg", "program");
  FakeFTPServer server;
  server.AddDir("/SD");
  // The 426 comes as STOR's closing reply, after the store has begun.
  server.ScriptClosingReply("STOR", "426 Connection closed; transfer aborted.");
  EXPECT_FALSE(BusyClientFor(server).FTPUpload(file, "/SD/a.prg"));
  EXPECT_EQ(Count(server.Commands(), "STOR"), 1);
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
}  // namespace kelvo::api
