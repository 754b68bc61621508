// The simulated FTP service's exact replies, over raw control and data connections.

#include "internal/sim/ftp_fixture_for_test.h"

#include <filesystem>

#include "internal/ftp/listing.h"

namespace kelvo::sim::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;

// One control session runs an ordered script of commands and exact replies. Later steps rely on
// what earlier ones left behind: the login, the current folder, a pending RNFR.
TEST_F(FTPServerTest, RepliesToEachCommand) {
  scratch_.Write("root/USB0/games/a.prg", "12345");
  StartServer();
  RawFTP raw(port_);
  const unsigned port = raw.socket().local_endpoint().port();
  // The client's local port appears with its two bytes swapped: port 0x1234 (4660) is shown as
  // 0x3412 (13330).
  EXPECT_EQ(raw.Read(), fmt::format("220 C64 Ultimate FTP: IP = 127.0.0.1. Hello 127.0.0.1:{}",
                                    ((port & 0xFF) << 8) | (port >> 8)));
  struct Step {
    std::string sent, want;
  };
  for (const Step& step : std::vector<Step>{
           // Before login only USER, PASS and QUIT are answered.
           {"PWD", "530 Not logged in."},
           {"LIST", "530 Not logged in."},
           {"FEAT", "530 Not logged in."},
           {"SYST", "530 Not logged in."},
           {"user anonymous", "331 User name okay, need password."},
           {"PASS guest", "230 User logged in, proceed."},
           {"FEAT", "211-Features:\n MLST size*;type*;modify*\n MLSD\n211 End"},
           // No extended passive or active mode: clients fall back to PASV.
           {"EPSV", "502 Command not implemented."},
           {"EPRT |1|127.0.0.1|2000|", "502 Command not implemented."},
           {"SITE HELP", "502 Command not implemented."},
           {"OPTS UTF8 ON", "502 Command not implemented."},
           {"REST 100", "502 Command not implemented."},
           {"APPE /USB0/x", "502 Command not implemented."},
           {"MODE S", "502 Command not implemented."},
           {"SYST", "214 UNIX system type."},
           {"NOOP", "200 Command okay."},
           {"TYPE I", "200 Command okay."},
           {"TYPE E", "200 Command okay."},
           {"PORT 127,0,0,1,7,208", "200 Command okay."},
           {"PORT 127,0,0,1,7", "501 Syntax error in parameters or arguments."},
           {"PORT 10,1,2,3,7,208", "501 PORT must name the client's own address."},
           {"PWD", "257 \"/\" is current directory."},
           {"CWD usb0/GAMES", "250 Folder changed to /USB0/games."},
           {"XPWD", "257 \"/USB0/games\" is current directory."},
           // The verb is at most four letters, the argument one character after it.
           {"CWD/..", "250 Folder changed to /USB0."},
           {"xpwd", "257 \"/USB0\" is current directory."},
           {"CWD games", "250 Folder changed to /USB0/games."},
           {"SIZE a.prg", "213 5"},
           {"SIZE /USB0/games", "213 0"},
           {"SIZE nothing", "550 No such file or folder."},
           {"SIZE", "501 Missing path."},
           {"MLST A.PRG", "250- Listing A.PRG\ntype=file;size=5;modify="},
           {"MLST", "250- Listing /USB0/games\ntype=cdir;modify="},
           {"MLST none", "550 No such file or folder."},
           {"CWD a.prg", "550 No such folder."},
           {"CWD ../../..", "250 Folder changed to /."},
           {"CWD /USB0/games", "250 Folder changed to /USB0/games."},
           {"CDUP", "250 Folder changed to /USB0."},
           {"MKD new", "257 \"/USB0/new\" created."},
           {"MKD new", "553 Already exists."},
           {"XRMD new", "250 Folder removed."},
           {"MKD /USB0/a\\b", "550 Invalid character in path."},
           {"DELE", "501 Missing path."},
           {"RNTO b.prg", "503 RNFR first."},
           {"RNFR", "501 Missing path."},
           // RNFR takes any name; RNTO finds out.
           {"RNFR none.prg", "350 Ready for the new name."},
           {"RNTO b.prg", "450 No such file or folder."},
           {"RNFR games/a.prg", "350 Ready for the new name."},
           {"NOOP", "200 Command okay."},
           {"RNTO games/b.prg", "503 RNFR first."},  // RNTO must follow RNFR at once
           {"RETR games/a.prg", "425 Can't open data connection, use PORT or PASV first."},
           {"STOR games/b.prg", "425 Can't open data connection, use PORT or PASV first."},
           {"ABOR", ""},  // no reply: the next one is NOOP's
           {"QUIT", "221 Goodbye."},
           // The device leaves the connection to the client after QUIT.
           {"NOOP", "200 Command okay."},
       }) {
    // A step with no expected reply is only sent. Command would wait for a reply and take the next
    // command's reply instead.
    if (step.want.empty()) {
      raw.Send(step.sent);
      continue;
    }
    std::string reply = raw.Command(step.sent);
    // MLST carries the file's time: only what comes before it is compared.
    if (step.sent.starts_with("MLST")) reply = reply.substr(0, step.want.size());
    EXPECT_EQ(reply, step.want) << step.sent;
  }
  // The STOR without a data connection was refused at once, so no file was made.
  EXPECT_FALSE(fs::exists(Root("USB0/games/b.prg")));
}

TEST_F(FTPServerTest, Firmware314AnswersAsItDid) {
  FTPServer::Options options;
  options.firmware.version = FirmwareVersion::k3_14;
  // A short data timeout, so the RETR below whose PASV port nobody connects to finishes quickly.
  options.data_timeout = std::chrono::milliseconds(100);
  StartServer(options);
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  // Under 3.14 a missing path in MLST gets 501, where the current firmware answers 550.
  EXPECT_EQ(raw.Command("MLST /none"), "501 No such file or folder.");
  // The file is made before the transfer: an empty upload leaves an empty file.
  tcp::socket up = raw.Passive();
  EXPECT_EQ(raw.Command("STOR /SD/empty"),
            "150 Opening BINARY mode data connection for /SD/empty.");
  // The data connection closes without a byte, and the file still exists afterwards: unlike the
  // current firmware (see the empty STOR in StoreAndRetrieveOverRawDataConnections), 3.14 makes
  // the file before the transfer.
  up.close();
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");
  EXPECT_TRUE(fs::exists(Root("SD/empty")));
  EXPECT_EQ(raw.Command("STOR /none/x"), "550 No such folder.");
  // A transfer that never gets its data connection still ends with 226.
  EXPECT_EQ(raw.Command("PASV").substr(0, 4), "227 ");
  // Nobody connects to the PASV port. After the 100 ms data timeout, 3.14 still reports 226 where
  // the current firmware reports 425 (see DataConnectionsTimeOut).
  EXPECT_EQ(raw.Command("RETR /SD/empty"),
            "150 Opening BINARY mode data connection for /SD/empty (0 bytes).");
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");

  // Neither a session cap nor an idle drop before 3.15.
  std::vector<std::unique_ptr<RawFTP>> sessions;
  // Five sessions all get 220, one more than the four the current firmware allows in
  // AtMostFourSessions.
  for (int i = 0; i < 5; ++i) {
    sessions.push_back(std::make_unique<RawFTP>(port_));
    EXPECT_EQ(sessions.back()->Read().substr(0, 4), "220 ");
  }
}

TEST_F(FTPServerTest, ListingsInEachForm) {
  scratch_.Write("root/USB0/a.prg", "12345");
  fs::create_directories(Root("USB0/sub dir"));
  StartServer();
  RawFTP raw(port_);
  raw.Read();
  raw.Login();

  // The data is read to its end before the 226 is awaited, since the server sends 226 only after
  // the data connection closes; every listing here is expected to open with the same 150 text.
  auto listing = [&](const std::string& command) {
    tcp::socket data = raw.Passive();
    std::string opened = raw.Command(command);
    std::string lines = RawFTP::ReadAll(data);
    EXPECT_EQ(opened, "150 File status okay; about to open data connection.") << command;
    EXPECT_EQ(raw.Read(), "226 Closing data connection.") << command;
    return lines;
  };

  std::string list = listing("LIST /USB0");
  std::vector<ftp::Entry> entries = ftp::ParseListing(list, false);
  ASSERT_EQ(entries.size(), 2u) << list;
  EXPECT_EQ(entries[0].name, "a.prg");
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_EQ(entries[0].type, ftp::EntryType::kFile);
  EXPECT_EQ(entries[1].name, "sub dir");
  EXPECT_EQ(entries[1].type, ftp::EntryType::kDir);
  // The first 41 characters run up to the end of the right-aligned size field: "5" sits in an
  // 11-wide column after "ftp  ".
  EXPECT_EQ(list.substr(0, 41), "-rw-rw-rw-   1 user     ftp            5 ");

  // Options such as -la are ignored, giving the same lines as plain LIST.
  EXPECT_EQ(listing("LIST -la /USB0"), list);
  EXPECT_EQ(listing("NLST /USB0"), "a.prg\r\nsub dir\r\n");
  std::vector<ftp::Entry> file = ftp::ParseListing(listing("LIST /USB0/a.prg"), false);
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].name, "a.prg");
  // Patterns match without regard to case, and "?" stands for one character; a pattern that
  // matches nothing still gives 150, an empty listing and 226.
  EXPECT_EQ(listing("NLST /USB0/*.PRG"), "a.prg\r\n");
  EXPECT_EQ(listing("NLST /USB0/s?b*"), "sub dir\r\n");
  EXPECT_EQ(listing("NLST /USB0/*.seq"), "");

  raw.Command("CWD /USB0");
  std::string mlsd = listing("MLSD");
  EXPECT_TRUE(mlsd.starts_with("type=file;size=5;modify=")) << mlsd;
  entries = ftp::ParseListing(mlsd, true);
  ASSERT_EQ(entries.size(), 2u) << mlsd;
  EXPECT_EQ(entries[1].name, "sub dir");
  EXPECT_EQ(entries[1].type, ftp::EntryType::kDir);

  // From /USB0, ".." resolves to the root, so both list the same folder.
  EXPECT_EQ(listing("MLSD /"), listing("MLSD .."));

  EXPECT_TRUE(listing("MLSD a.prg").starts_with("type=file;size=5;")) << "a file lists itself";

  // A refused listing closes the passive port it would have used.
  tcp::socket unused = raw.Passive();
  // The passive port opened above is closed by this refusal, so the LIST after it finds no data
  // connection and gets 425.
  EXPECT_EQ(raw.Command("MLSD none"), "451 Requested action aborted: local error in processing.");
  EXPECT_EQ(raw.Command("LIST"), "425 Can't open data connection, use PORT or PASV first.");
}

TEST_F(FTPServerTest, StoreAndRetrieveOverRawDataConnections) {
  StartServer();
  RawFTP raw(port_);
  raw.Read();
  raw.Login();

  tcp::socket up = raw.Passive();
  EXPECT_EQ(raw.Command("STOR /SD/file.bin"),
            "150 Opening BINARY mode data connection for /SD/file.bin.");
  // NUL, CR LF and 0xFF come back unchanged: transfers are binary, with no line-end conversion.
  asio::write(up, asio::buffer(std::string_view("\0\r\n\xff", 4)));
  up.close();
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");
  EXPECT_EQ(ReadText(Root("SD/file.bin")), std::string("\0\r\n\xff", 4));

  tcp::socket down = raw.Passive();
  // The path matches without regard to case, and the 150 reply names the path as sent, with the
  // file's byte count.
  EXPECT_EQ(raw.Command("RETR /sd/FILE.BIN"),
            "150 Opening BINARY mode data connection for /sd/FILE.BIN (4 bytes).");
  EXPECT_EQ(RawFTP::ReadAll(down), std::string("\0\r\n\xff", 4));
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");

  // The client's connection waits in the port until the data command comes.
  tcp::socket early = raw.Passive();
  EXPECT_EQ(raw.Command("NOOP"), "200 Command okay.");
  EXPECT_EQ(raw.Command("RETR /SD/file.bin").substr(0, 4), "150 ");
  EXPECT_EQ(RawFTP::ReadAll(early).size(), 4u);
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");

  // An empty upload makes nothing, and a failed open shows only when data comes.
  tcp::socket empty = raw.Passive();
  // With the current firmware, an upload closed before any data creates nothing.
  EXPECT_EQ(raw.Command("STOR /SD/empty").substr(0, 4), "150 ");
  empty.close();
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");
  EXPECT_FALSE(fs::exists(Root("SD/empty")));
  // "/SD" is a folder and "/none/x" has no parent folder. Both still get 150, and the failure
  // shows as 452 only once data arrives.
  for (std::string_view target : {"/SD", "/none/x"}) {
    tcp::socket refused = raw.Passive();
    EXPECT_EQ(raw.Command(fmt::format("STOR {}", target)).substr(0, 4), "150 ");
    asio::write(refused, asio::buffer(std::string_view("data")));
    refused.close();
    EXPECT_EQ(raw.Read(), "452 Requested action not taken.") << target;
  }
  // The two refused RETRs use up this passive port, so the third RETR, for a real file, has no
  // data connection and gets 425.
  tcp::socket unused = raw.Passive();
  EXPECT_EQ(raw.Command("RETR /SD/none"), "550 No such file or folder.");
  EXPECT_EQ(raw.Command("RETR /SD"), "550 Not a file.");
  EXPECT_EQ(raw.Command("RETR /SD/file.bin"),
            "425 Can't open data connection, use PORT or PASV first.");
  EXPECT_EQ(raw.Command("DELE /SD/file.bin"), "250 File deleted.");
}

TEST_F(FTPServerTest, ActiveModeConnectsBackToTheClient) {
  scratch_.Write("root/SD/file.bin", "active");
  StartServer();
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  asio::io_context io;
  tcp::acceptor listener(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const unsigned port = listener.local_endpoint().port();
  // The port goes as two decimal bytes, high then low: 2000 is sent as 7,208.
  EXPECT_EQ(raw.Command(fmt::format("PORT 127,0,0,1,{},{}", port / 256, port % 256)),
            "200 Command okay.");
  EXPECT_EQ(raw.Command("RETR /SD/file.bin").substr(0, 4), "150 ");
  // The server connects back only after the RETR command, so accept comes after the 150.
  tcp::socket data = listener.accept();
  LimitReads(data);
  EXPECT_EQ(RawFTP::ReadAll(data), "active");
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");
  // Each transfer uses its PORT up.
  EXPECT_EQ(raw.Command("RETR /SD/file.bin"),
            "425 Can't open data connection, use PORT or PASV first.");
}

TEST_F(FTPServerTest, DataConnectionsTimeOut) {
  scratch_.Write("root/SD/old.bin", "old");
  FTPServer::Options options;
  options.data_timeout = std::chrono::milliseconds(200);
  StartServer(options);
  RawFTP raw(port_);
  raw.Read();
  raw.Login();

  // PASV, but the client never connects.
  EXPECT_EQ(raw.Command("PASV").substr(0, 4), "227 ");
  EXPECT_EQ(raw.Command("RETR /SD/old.bin").substr(0, 4), "150 ");
  // No client connects within data_timeout, so the RETR that was opened with 150 ends with 425.
  EXPECT_EQ(raw.Read(), "425 Can't open data connection.");

  // A store whose client goes silent: cut off, and the old file is left as it was.
  tcp::socket up = raw.Passive();
  EXPECT_EQ(raw.Command("STOR /SD/old.bin").substr(0, 4), "150 ");
  asio::write(up, asio::buffer(std::string_view("part")));
  // After "part" the client sends nothing more; the server gives up with 426, and the older file
  // keeps its contents.
  EXPECT_EQ(raw.Read(), "426 Connection closed; transfer aborted.");
  EXPECT_EQ(ReadText(Root("SD/old.bin")), "old");
  EXPECT_EQ(raw.Command("NOOP"), "200 Command okay.");
}

TEST_F(FTPServerTest, AtMostFourSessions) {
  StartServer();
  std::vector<std::unique_ptr<RawFTP>> sessions;
  for (int i = 0; i < 4; ++i) {
    sessions.push_back(std::make_unique<RawFTP>(port_));
    EXPECT_EQ(sessions.back()->Read().substr(0, 4), "220 ");
  }
  RawFTP fifth(port_);
  // The fifth connection is refused with 421 and closed, before any login.
  EXPECT_EQ(fifth.Read(), "421 Too many FTP connections, try again later.");
  EXPECT_TRUE(fifth.Closed());

  sessions.front().reset();
  // The server notices the end of that session on its own time: try until a place is free.
  std::string greeting;
  // Up to 200 attempts 10 ms apart, about two seconds; each refused attempt is closed at the end
  // of its loop pass.
  for (int attempt = 0; attempt < 200 && !greeting.starts_with("220 "); ++attempt) {
    RawFTP next(port_);
    greeting = next.Read();
    if (!greeting.starts_with("220 ")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(greeting.substr(0, 4), "220 ");
}

TEST_F(FTPServerTest, LongLinesAreCutAndIdleSessionsDropped) {
  FTPServer::Options options;
  options.idle_timeout = std::chrono::milliseconds(200);
  StartServer(options);
  RawFTP flood(port_);
  flood.Read();
  flood.Login();
  // The device reads 1023 characters of a line and drops the rest of it: here the cut
  // falls just before "junk", which would name a file inside a file.
  scratch_.Write("root/SD/f", "12");
  std::string dots;
  // "SIZE /SD/f" is 10 characters and 506 "/." add 1012, which makes 1022. The 1023rd character is
  // the "/" before "junk", so the server reads "SIZE /SD/f/./…/./", which resolves to the file f
  // and gets its size, 2.
  for (int i = 0; i < 506; ++i) dots += "/.";
  EXPECT_EQ(flood.Command("SIZE /SD/f" + dots + "/junk"), "213 2");
  // The line's first 1023 characters still begin with NOOP, so it is answered with 200 and the
  // remaining 'x's are dropped. The 200 that Command("SYST") reads back is therefore NOOP's, and
  // SYST's 214 comes next.
  flood.Send("NOOP" + std::string(3000, 'x'));
  EXPECT_EQ(flood.Command("SYST"), "200 Command okay.");
  EXPECT_EQ(flood.Read(), "214 UNIX system type.");
  // A bare CR ends a line as well.
  flood.Send("NOOP\rSYST");
  EXPECT_EQ(flood.Read(), "200 Command okay.");
  EXPECT_EQ(flood.Read(), "214 UNIX system type.");

  // This session connects but sends nothing; once idle_timeout has passed, the server closes it
  // without sending a reply.
  RawFTP silent(port_);
  silent.Read();
  EXPECT_TRUE(silent.Closed()) << "dropped without a word";
}

// Both kinds of session must end on Stop: one never logged in, and one that has a passive port
// open.
TEST_F(FTPServerTest, StopEndsEverySession) {
  StartServer();
  RawFTP idle(port_);
  idle.Read();
  RawFTP waiting(port_);
  waiting.Read();
  waiting.Login();
  tcp::socket data = waiting.Passive();
  StopServer();  // fails the test unless the io_context runs out of work
  EXPECT_TRUE(idle.Closed());
  EXPECT_TRUE(waiting.Closed());
}

TEST_F(FTPServerTest, StartReportsAPortInUse) {
  StartServer();
  asio::io_context io;
  FTPServer::Options options;
  options.port = port_;
  FTPServer second(io, *storage_, options);
  Result<std::uint16_t> started = second.Start();
  ASSERT_FALSE(started);
  // rfind at position 0 is a prefix test: the message must start with the address and port,
  // followed by the system's reason.
  EXPECT_EQ(started.error().rfind(fmt::format("listen on 127.0.0.1:{}: ", port_), 0), 0u)
      << started.error();

  // An address that does not parse fails in Start with its own message, before any socket is
  // bound.
  options.address = "not-an-address";
  EXPECT_EQ(FTPServer(io, *storage_, options).Start().error(),
            fmt::format("listen on not-an-address:{}: not an IP address", port_));
}

}  // namespace
}  // namespace kelvo::sim::testing
