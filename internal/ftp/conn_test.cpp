// The exchange the server sees, against the scripted server in tests/ftpfake.

#include "internal/ftp/conn.h"

#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "internal/util/stop_for_test.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/ftpfake/real_ftp_server.h"

namespace kelvo::ftp {
namespace {

using testing::FakeFTPServer;
using Strings = std::vector<std::string>;
// Long enough that it never expires in tests that are not about timeouts.
constexpr std::chrono::seconds kDialLimit(30);

// The error text, or "" for a success.
template <typename R>
std::string ErrorOf(const R& result) {
  // Lets EXPECT_EQ compare a success and a failure in one form, with "" standing for a success.
  return result ? std::string() : result.error();
}

// The login exchange with the default fake server. Its features include no UTF8, so no OPTS is
// sent. Tests append whatever follows.
const Strings kDeviceLogin = {"USER anonymous", "PASS guestpass", "FEAT", "TYPE I"};

// a is taken by value, so the shared kDeviceLogin list is never changed.
Strings Concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Same as the real-server helper: a dial failure gives nullptr, and a refused login is only
// recorded.
std::unique_ptr<Conn> Connect(FakeFTPServer& server) {
  Result<std::unique_ptr<Conn>> conn = Conn::Dial(server.host(), server.port(), kDialLimit);
  EXPECT_TRUE(conn) << conn.error();
  if (!conn) return nullptr;
  Status login = (*conn)->Login("anonymous", "guestpass");
  EXPECT_TRUE(login) << login.error();
  return std::move(*conn);
}

// Stores `content` from memory in pieces of at most `piece` bytes.
Source FromString(const std::string& content, std::size_t piece = 1 << 20) {
  // Held in a shared_ptr so that every copy of the returned callable advances one shared offset. A
  // captured plain value would be copied along with the callable. content is captured by reference
  // and has to outlive the transfer.
  auto offset = std::make_shared<std::size_t>(0);
  return [&content, offset, piece](std::span<char> buffer) -> Result<std::size_t> {
    // Example: with piece 70000 and a larger buffer, each call gives 70000 bytes until fewer
    // remain, then the rest, then 0.
    std::size_t n = std::min({buffer.size(), content.size() - *offset, piece});
    std::copy_n(content.data() + *offset, n, buffer.data());
    *offset += n;
    return n;
  };
}

// Reads until Read returns 0. The first error is returned and the bytes read so far are dropped.
Result<std::string> ReadAll(Transfer& transfer) {
  std::string content;
  std::vector<char> buffer(100000);
  for (;;) {
    Result<std::size_t> n = transfer.Read(buffer);
    if (!n) return tl::unexpected(n.error());
    if (*n == 0) return content;
    content.append(buffer.data(), *n);
  }
}

// The expected log shows EPSV tried once and refused. PASV is then used for the second listing
// too, with no new EPSV.
TEST(ConnTest, DeviceLikeServerFallsBackToPasvForTheRestOfTheConnection) {
  FakeFTPServer server;  // FEAT: MLST and MLSD; EPSV refused
  server.AddFile("/USB0/a.prg", "abc");
  server.AddDir("/USB0/games");
  {
    std::unique_ptr<Conn> conn = Connect(server);
    ASSERT_TRUE(conn);
    Result<std::vector<Entry>> first = conn->List("/USB0");
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].name, "a.prg");
    EXPECT_EQ((*first)[0].size, 3u);
    EXPECT_EQ((*first)[1].name, "games");
    EXPECT_EQ((*first)[1].type, EntryType::kDir);
    // An empty path sends MLSD with no argument, as the expected log shows.
    ASSERT_TRUE(conn->List(""));
  }
  EXPECT_EQ(server.Commands(),
            Concat(kDeviceLogin, {"EPSV", "PASV", "MLSD /USB0", "PASV", "MLSD", "QUIT"}));
}

// Since UTF8 is listed, login adds "OPTS UTF8 ON". Since PRET is listed, each transfer first sends
// PRET with the same command, then EPSV, which this server accepts. With ask_password off, no PASS
// is sent.
TEST(ConnTest, UsesListedFeaturesPretUTF8AndEpsv) {
  FakeFTPServer::Options options;
  options.features = {"EPSV", "PRET", "UTF8"};
  options.epsv = true;
  options.ask_password = false;
  FakeFTPServer server(options);
  server.AddFile("/f.bin", "payload");
  {
    std::unique_ptr<Conn> conn = Connect(server);
    ASSERT_TRUE(conn);
    Result<std::unique_ptr<Transfer>> transfer = conn->Retr("/f.bin");
    ASSERT_TRUE(transfer) << transfer.error();
    EXPECT_EQ(ReadAll(**transfer).value_or("read failed"), "payload");
    EXPECT_TRUE((*transfer)->Close());
    ASSERT_TRUE(conn->List("/"));
  }
  EXPECT_EQ(server.Commands(),
            (Strings{"USER anonymous", "FEAT", "TYPE I", "OPTS UTF8 ON", "PRET RETR /f.bin", "EPSV",
                     "RETR /f.bin", "PRET LIST /", "EPSV", "LIST /", "QUIT"}));
}

// A 421 greeting fails the dial with the greeting's full text, and QUIT is still sent.
TEST(ConnTest, GreetingOtherThan220FailsTheDial) {
  FakeFTPServer::Options options;
  options.greeting = "421 Too many connections (4) from this IP";
  FakeFTPServer server(options);
  Result<std::unique_ptr<Conn>> conn = Conn::Dial(server.host(), server.port(), kDialLimit);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error(), "421 Too many connections (4) from this IP");
  EXPECT_EQ(server.Commands(), Strings{"QUIT"});
}

// The port comes from a server that no longer exists, so nothing listens on it. rfind(..., 0) == 0
// checks that the error starts with the "dial tcp host:port: " prefix.
TEST(ConnTest, DialToAClosedPortFails) {
  std::uint16_t port;
  {
    FakeFTPServer gone;
    port = gone.port();
  }
  Result<std::unique_ptr<Conn>> conn = Conn::Dial("127.0.0.1", port, kDialLimit);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().rfind(fmt::format("dial tcp 127.0.0.1:{}: ", port), 0), 0u)
      << conn.error();
}

// Each case refuses one step of the login. The command log shows the client stopping there and
// sending QUIT.
TEST(ConnTest, LoginRefusals) {
  struct Case {
    std::string verb;
    std::string reply;
    std::string error;
    Strings commands;
  };
  for (const Case& c : std::vector<Case>{
           // The user-name step reports the reply's text alone.
           {"USER",
            "530 This FTP server is anonymous only.",
            "This FTP server is anonymous only.",
            {"USER anonymous", "QUIT"}},
           {"PASS",
            "530 Login incorrect.",
            "530 Login incorrect.",
            {"USER anonymous", "PASS guestpass", "QUIT"}},
           {"TYPE", "504 Type not supported.", "504 Type not supported.",
            Concat(kDeviceLogin, {"QUIT"})},
       }) {
    FakeFTPServer server;
    server.ScriptReply(c.verb, c.reply);
    {
      Result<std::unique_ptr<Conn>> conn = Conn::Dial(server.host(), server.port(), kDialLimit);
      ASSERT_TRUE(conn) << conn.error();
      Status login = (*conn)->Login("anonymous", "guestpass");
      ASSERT_FALSE(login) << c.verb;
      EXPECT_EQ(login.error(), c.error);
    }
    EXPECT_EQ(server.Commands(), c.commands) << c.verb;
  }
}

TEST(ConnTest, UTF8OptionRefusalsThatAreTolerated) {
  // 200, 202, 501 and 504 to OPTS UTF8 are all accepted. Only 500 fails the login, with that reply
  // as the error.
  for (std::string reply : {"200 OK", "202 Always on", "501 No", "504 No", "500 Unknown"}) {
    FakeFTPServer::Options options;
    options.features = {"UTF8"};
    FakeFTPServer server(options);
    server.ScriptReply("OPTS", reply);
    Result<std::unique_ptr<Conn>> conn = Conn::Dial(server.host(), server.port(), kDialLimit);
    ASSERT_TRUE(conn) << conn.error();
    Status login = (*conn)->Login("anonymous", "guestpass");
    if (reply.starts_with("500")) {
      EXPECT_EQ(ErrorOf(login), reply);
    } else {
      EXPECT_TRUE(login) << reply;
    }
  }
}

// The data is accepted but the closing reply is 451. The error is given in the "N errors occurred"
// form that gathers the failures of one transfer.
TEST(ConnTest, StoreWithRefusedClosingReplyGathersTheError) {
  FakeFTPServer server;
  server.ScriptClosingReply("STOR", "451 Failure writing to local file.");
  std::string content = "0123456789";
  {
    std::unique_ptr<Conn> conn = Connect(server);
    ASSERT_TRUE(conn);
    Status stored = conn->Stor("/x.prg", FromString(content));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "1 error occurred:\n\t* 451 Failure writing to local file.\n\n");
  }
  EXPECT_EQ(server.Commands(), Concat(kDeviceLogin, {"EPSV", "PASV", "STOR /x.prg", "QUIT"}));
}

TEST(ConnTest, StoreAndRetrieveStreamLargeFiles) {
  FakeFTPServer server;
  std::string content = testing::TestPayload(3 * 1024 * 1024 + 17);
  std::unique_ptr<Conn> conn = Connect(server);
  ASSERT_TRUE(conn);
  // Small pieces from the source still make one whole file.
  ASSERT_TRUE(conn->Stor("/big.bin", FromString(content, 70000)));
  Result<std::unique_ptr<Transfer>> transfer = conn->Retr("/big.bin");
  ASSERT_TRUE(transfer) << transfer.error();
  Result<std::string> back = ReadAll(**transfer);
  EXPECT_TRUE((*transfer)->Close());
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == content) << "retrieved " << back->size() << " bytes";
}

TEST(ConnTest, AStoreTheServerStopsReadingEndsAtTheLimitWithAReset) {
  FakeFTPServer server;
  // The fake stops taking the upload for 1500 ms, longer than the 300 ms limit set at dial.
  server.HoldNextStore(1000, std::chrono::milliseconds(1500));
  // More than the sockets at both ends hold, so that the writes must wait.
  const std::string content(64 << 20, 's');
  Result<std::unique_ptr<Conn>> conn =
      Conn::Dial(server.host(), server.port(), std::chrono::milliseconds(300));
  ASSERT_TRUE(conn) << conn.error();
  ASSERT_TRUE((*conn)->Login("anonymous", "guestpass"));

  Status stored = (*conn)->Stor("/up.bin", FromString(content));
  ASSERT_FALSE(stored);
  EXPECT_NE(stored.error().find("timeout of 300ms exceeded while writing the data connection"),
            std::string::npos)
      << stored.error();
  // conn is a Result, so -> reaches the unique_ptr, and reset destroys the Conn.
  conn->reset();
  server.Connections();  // waits for the server to see the connection end
  // Ended in order, the server would take what it had for the whole file.
  EXPECT_EQ(server.LastDataEnding(), "reset");
  // The reset data connection leaves no file behind.
  EXPECT_FALSE(server.File("/up.bin"));
}

TEST(ConnTest, AReplyThatDripsEndsAtTheLimitForTheWholeReply) {
  // A byte every 20 ms is progress on every read, but the 28 bytes of the greeting take over
  // half a second: a limit per read alone would wait for them however slowly they came.
  FakeFTPServer server;
  // One byte every 20 ms: the 28-byte greeting takes about 560 ms, almost twice the 300 ms limit.
  server.DripReplies(1, std::chrono::milliseconds(20));
  Result<std::unique_ptr<Conn>> conn =
      Conn::Dial(server.host(), server.port(), std::chrono::milliseconds(300));
  EXPECT_EQ(ErrorOf(conn), "timeout of 300ms exceeded while awaiting the reply");

  // Every later reply has the same limit: here the one to USER.
  server.DripReplies(0, {});
  conn = Conn::Dial(server.host(), server.port(), std::chrono::milliseconds(300));
  ASSERT_TRUE(conn) << conn.error();
  server.DripReplies(1, std::chrono::milliseconds(20));
  EXPECT_EQ(ErrorOf((*conn)->Login("anonymous", "guestpass")),
            "timeout of 300ms exceeded while awaiting the reply");
}

TEST(ConnTest, AStopRequestEndsARetrieveWhoseDataKeepsComing) {
  // The data never pauses long enough for a wait to run out, so only a look at the stop
  // request between reads can end the transfer before the file is complete.
  FakeFTPServer server;
  // 40000 bytes, sent 100 at a time with 5 ms between pieces.
  server.AddFile("/slow.bin", std::string(400 * 100, 'z'));
  std::unique_ptr<Conn> conn = Connect(server);
  ASSERT_TRUE(conn);
  server.TrickleNextTransfer(100, std::chrono::milliseconds(5));
  Result<std::unique_ptr<Transfer>> transfer = conn->Retr("/slow.bin");
  ASSERT_TRUE(transfer) << transfer.error();

  // The stop request is made once 1000 bytes have arrived. The next Read returns "interrupted",
  // and Close reports the same error.
  testing::ScopedStopRequest stop;
  std::vector<char> buffer(4096);
  std::size_t received = 0;
  Status outcome;
  for (;;) {
    Result<std::size_t> n = (*transfer)->Read(buffer);
    if (!n) {
      outcome = tl::unexpected(n.error());
      break;
    }
    if (*n == 0) break;
    received += *n;
    if (received >= 1000) stop.Request();
  }
  EXPECT_EQ(ErrorOf(outcome), "interrupted") << "received " << received << " bytes";
  EXPECT_LT(received, 400u * 100);
  EXPECT_EQ(ErrorOf((*transfer)->Close()), "interrupted");
}

TEST(ConnTest, DataConnectionDroppedMidTransfer) {
  FakeFTPServer server;
  // The fake drops the data connection early. The test allows at most 1000 bytes to arrive and
  // expects a 426 at close.
  server.AddFile("/big.bin", std::string(1 << 20, 'x'));
  std::unique_ptr<Conn> conn = Connect(server);
  ASSERT_TRUE(conn);

  server.DropNextTransfer(1000);
  Result<std::unique_ptr<Transfer>> transfer = conn->Retr("/big.bin");
  ASSERT_TRUE(transfer) << transfer.error();
  Result<std::string> partial = ReadAll(**transfer);
  // The read may end with a short success or with an error, depending on how the drop is seen.
  if (partial) {
    EXPECT_LE(partial->size(), 1000u);
  }
  Status closed = (*transfer)->Close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "426 Connection closed; transfer aborted.");
  // Close can be called again and gives the same error.
  EXPECT_EQ(ErrorOf((*transfer)->Close()), closed.error()) << "a second close repeats";

  server.DropNextTransfer(1000);
  std::string content(8 << 20, 'y');
  Status stored = conn->Stor("/up.bin", FromString(content));
  // Destroyed before the checks, so the command connection ends first.
  conn.reset();
  ASSERT_FALSE(stored);
  // Writing may or may not have noticed the reset before the closing reply came.
  EXPECT_NE(stored.error().find("\t* 426 Connection closed; transfer aborted.\n"),
            std::string::npos)
      << stored.error();
  // One error if only the closing reply failed, two if a write also failed.
  EXPECT_TRUE(stored.error().starts_with("1 error occurred:\n") ||
              stored.error().starts_with("2 errors occurred:\n"))
      << stored.error();
  EXPECT_FALSE(server.File("/up.bin"));
}

// Each failure gives the server's reply code and text. A rename of a missing source stops after
// RNFR and sends no RNTO.
TEST(ConnTest, SimpleCommandsCheckTheirReplyCodes) {
  FakeFTPServer server;
  server.AddDir("/SD/empty");
  server.AddDir("/SD/full/inner");
  server.AddFile("/SD/a.prg", "a");
  {
    std::unique_ptr<Conn> conn = Connect(server);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(conn->MakeDir("/SD/new"));
    EXPECT_EQ(ErrorOf(conn->MakeDir("/SD/new")), "550 Create directory operation failed.");
    EXPECT_TRUE(conn->Delete("/SD/a.prg"));
    EXPECT_EQ(ErrorOf(conn->Delete("/SD/a.prg")), "550 Delete operation failed.");
    EXPECT_TRUE(conn->RemoveDir("/SD/empty"));
    EXPECT_EQ(ErrorOf(conn->RemoveDir("/SD/full")), "550 Remove directory operation failed.");
    EXPECT_TRUE(conn->Rename("/SD/full", "/SD/moved"));
    EXPECT_EQ(ErrorOf(conn->Rename("/SD/missing", "/SD/x")), "550 RNFR command failed.");
  }
  EXPECT_TRUE(server.HasDir("/SD/moved/inner"));
  EXPECT_EQ(server.Commands(),
            Concat(kDeviceLogin, {"MKD /SD/new", "MKD /SD/new", "DELE /SD/a.prg", "DELE /SD/a.prg",
                                  "RMD /SD/empty", "RMD /SD/full", "RNFR /SD/full",
                                  "RNTO /SD/moved", "RNFR /SD/missing", "QUIT"}));
}

TEST(ConnTest, ListingFailures) {
  FakeFTPServer server;
  server.AddDir("/d");
  std::unique_ptr<Conn> conn = Connect(server);
  ASSERT_TRUE(conn);
  // A refused open returns the reply itself. A refused closing reply is gathered in the
  // multi-error form.
  EXPECT_EQ(ErrorOf(conn->List("/missing")), "550 Failed to open directory.");
  server.ScriptClosingReply("MLSD", "451 Listing interrupted.");
  EXPECT_EQ(ErrorOf(conn->List("/d")), "1 error occurred:\n\t* 451 Listing interrupted.\n\n");
  // A listing that does not end is cut off, not held whole.
  server.SetRawListing("/huge", std::vector<std::string>(17000, std::string(1000, 'x')));
  EXPECT_EQ(ErrorOf(conn->List("/huge")),
            "1 error occurred:\n\t* directory listing longer than 16777216 bytes\n\n");
  // The connection is still usable.
  Result<std::vector<Entry>> empty = conn->List("/d");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST(ConnTest, ListWithoutMlstReadsLineFormats) {
  FakeFTPServer::Options options;
  options.features = {};
  FakeFTPServer server(options);
  // With no features, LIST is used. The DOS lines are parsed and the line that matches no format
  // is dropped, which leaves two entries.
  server.SetRawListing("/dos", {"01-16-02  11:14AM       <DIR>          sub", "not a listing line",
                                "06-05-02  04:45PM                 1234 readme.txt"});
  {
    std::unique_ptr<Conn> conn = Connect(server);
    ASSERT_TRUE(conn);
    Result<std::vector<Entry>> entries = conn->List("/dos");
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].type, EntryType::kDir);
    EXPECT_EQ((*entries)[1].name, "readme.txt");
    EXPECT_EQ((*entries)[1].size, 1234u);
  }
  EXPECT_EQ(server.Commands(), Concat(kDeviceLogin, {"EPSV", "PASV", "LIST /dos", "QUIT"}));
}

// Any CR, LF or NUL in an argument fails the call before anything is sent. The log holds only the
// login and QUIT, and /a still exists.
TEST(ConnTest, RefusesLineBreaksAndNulBeforeSendingAnything) {
  FakeFTPServer server;
  server.AddFile("/a", "a");
  // The length 9 is given explicitly so that the NUL stays in the string. The const char*
  // constructor would stop at it.
  std::string nul("x\0DELE /a", 9);
  {
    std::unique_ptr<Conn> conn = Connect(server);
    ASSERT_TRUE(conn);
    EXPECT_FALSE(conn->MakeDir("x\r\nDELE /a"));
    EXPECT_FALSE(conn->Delete(nul));
    EXPECT_FALSE(conn->RemoveDir("x\nDELE /a"));
    EXPECT_FALSE(conn->Rename("/a", "/b\r\nDELE /a"));
    EXPECT_FALSE(conn->List("/\r\nDELE /a"));
    EXPECT_FALSE(conn->Retr("/a\nDELE /a"));
    EXPECT_FALSE(conn->Stor("/a\rDELE /a", FromString("")));
  }
  EXPECT_TRUE(server.File("/a"));
  EXPECT_EQ(server.Commands(), Concat(kDeviceLogin, {"QUIT"}));

  Result<std::unique_ptr<Conn>> conn = Conn::Dial(server.host(), server.port(), kDialLimit);
  ASSERT_TRUE(conn);
  // The same check applies to the password during login.
  EXPECT_FALSE((*conn)->Login("anonymous", "pw\r\nDELE /a"));
}

}  // namespace
}  // namespace kelvo::ftp
