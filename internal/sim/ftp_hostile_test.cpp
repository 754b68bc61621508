// The simulated FTP service facing hostile or broken clients, over real sockets: a data
// port taken by someone else, sessions that hold their place without working, uploads cut
// short, and folders swapped for links between the check of a path and its use.

#include "internal/sim/ftp_fixture_for_test.h"

#include <filesystem>

#include <boost/asio/socket_base.hpp>

namespace kelvo::sim::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;

std::uint16_t PasvPort(const std::string& reply) {
  Result<ftp::Endpoint> endpoint = ftp::ParsePasvEndpoint(reply.substr(4));
  return endpoint ? endpoint->port : 0;
}

TEST_F(FTPServerTest, DataPortTakesOnlyTheControlPeer) {
  scratch_.Write("root/SD/secret.bin", "secret");
  StartServer();
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  std::uint16_t port = PasvPort(raw.Command("PASV"));
  ASSERT_NE(port, 0);

  // Another host (127.0.0.2 is this machine too, but not the client's address) is first.
  asio::io_context io;
  tcp::socket intruder(io);
  intruder.open(tcp::v4());
  intruder.bind(tcp::endpoint(asio::ip::make_address("127.0.0.2"), 0));
  intruder.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  LimitReads(intruder);

  raw.Send("RETR /SD/secret.bin");
  EXPECT_EQ(raw.Read().substr(0, 4), "150 ");
  EXPECT_EQ(RawFTP::ReadAll(intruder), "") << "the intruder is closed without data";
  tcp::socket data(io);
  data.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  LimitReads(data);
  EXPECT_EQ(RawFTP::ReadAll(data), "secret");
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");
}

TEST_F(FTPServerTest, SessionsThatNeverLogInLoseTheirPlace) {
  FTPServer::Options options;
  options.login_timeout = std::chrono::milliseconds(200);
  StartServer(options);
  std::vector<std::unique_ptr<RawFTP>> squatters;
  for (int i = 0; i < 4; ++i) {
    squatters.push_back(std::make_unique<RawFTP>(port_));
    squatters.back()->Read();
  }
  for (auto& squatter : squatters) EXPECT_TRUE(squatter->Closed());
  RawFTP next(port_);
  EXPECT_EQ(next.Read().substr(0, 4), "220 ");
  next.Login();
  EXPECT_EQ(next.Command("NOOP"), "200 Command okay.") << "a logged-in session stays";
}

TEST_F(FTPServerTest, TrickledTransfersAreCutOff) {
  FTPServer::Options options;
  options.min_bytes_per_window = 1000;
  options.slow_window = std::chrono::milliseconds(200);
  StartServer(options);
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  tcp::socket up = raw.Passive();
  EXPECT_EQ(raw.Command("STOR /SD/slow.bin").substr(0, 4), "150 ");
  // A byte every 20 ms keeps the data timeout from firing, yet moves far too little.
  boost::system::error_code ec;
  for (int i = 0; i < 200 && !ec; ++i) {
    asio::write(up, asio::buffer(std::string_view("x")), ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ec) << "the server never cut the transfer";
  EXPECT_EQ(raw.Read(), "426 Connection closed; transfer aborted.");
  EXPECT_FALSE(fs::exists(Root("SD/slow.bin")));
}

TEST_F(FTPServerTest, InterruptedStoreKeepsTheFileItWouldReplace) {
  scratch_.Write("root/SD/game.prg", "old game");
  StartServer();
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  {
    tcp::socket up = raw.Passive();
    EXPECT_EQ(raw.Command("STOR /SD/game.prg").substr(0, 4), "150 ");
    asio::write(up, asio::buffer(std::string(100000, 'n')));
    // Once the server has begun to store (its temporary file is there), the sender breaks
    // off; before that, a reset would only take back a connection not yet accepted.
    auto storing = [&] { return !Staged().empty(); };
    for (int i = 0; i < 1000 && !storing(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(storing());
    up.set_option(asio::socket_base::linger(true, 0));  // a reset, not an orderly end
    up.close();
  }
  EXPECT_EQ(raw.Read(), "426 Connection closed; transfer aborted.");
  EXPECT_EQ(ReadText(Root("SD/game.prg")), "old game");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Root("SD"))) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"game.prg"});
  EXPECT_FALSE(fs::exists(Root(".kelvo-sim-uploads"))) << "the partial upload is removed";

  tcp::socket up = raw.Passive();
  EXPECT_EQ(raw.Command("STOR /SD/game.prg").substr(0, 4), "150 ");
  asio::write(up, asio::buffer(std::string_view("new game")));
  up.close();
  EXPECT_EQ(raw.Read(), "226 Closing data connection.");
  EXPECT_EQ(ReadText(Root("SD/game.prg")), "new game");
}

// Another client can neither see an unfinished upload nor list, read, overwrite, rename or
// delete it: it waits outside the folders a client reaches, and only the whole file appears.
TEST_F(FTPServerTest, AnUnfinishedUploadIsOutOfOtherSessionsReach) {
  scratch_.Write("root/SD/game.prg", "old game");
  StartServer();
  RawFTP uploader(port_);
  uploader.Read();
  uploader.Login();
  tcp::socket up = uploader.Passive();
  EXPECT_EQ(uploader.Command("STOR /SD/game.prg").substr(0, 4), "150 ");
  asio::write(up, asio::buffer(std::string(100000, 'n')));
  for (int i = 0; i < 1000 && Staged().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string staged = Staged();
  ASSERT_FALSE(staged.empty());

  RawFTP other(port_);
  other.Read();
  other.Login();
  auto listing = [&](const std::string& dir) {
    tcp::socket data = other.Passive();
    const std::string opened = other.Command("NLST " + dir);
    std::string names = opened.starts_with("150 ") ? RawFTP::ReadAll(data) : opened;
    if (opened.starts_with("150 ")) other.Read();
    return names;
  };
  EXPECT_EQ(listing("/SD"), "game.prg\r\n");
  EXPECT_EQ(listing("/").find("kelvo-sim"), std::string::npos) << listing("/");
  const std::string place = "/.kelvo-sim-uploads";
  EXPECT_EQ(listing(place), "451 Requested action aborted: local error in processing.");
  EXPECT_EQ(other.Command("SIZE " + place + "/" + staged).substr(0, 4), "550 ");
  EXPECT_EQ(other.Command("DELE " + place + "/" + staged).substr(0, 4), "550 ");
  EXPECT_EQ(other.Command("RNFR " + place + "/" + staged).substr(0, 4), "350 ");
  EXPECT_EQ(other.Command("RNTO /SD/stolen").substr(0, 4), "450 ");
  EXPECT_EQ(other.Command("CWD " + place).substr(0, 4), "550 ");
  {
    tcp::socket over = other.Passive();
    EXPECT_EQ(other.Command("STOR " + place + "/" + staged).substr(0, 4), "550 ");
  }
  // The file under the target's name stays the old one until the upload is complete.
  EXPECT_EQ(ReadText(Root("SD/game.prg")), "old game");

  up.close();
  EXPECT_EQ(uploader.Read(), "226 Closing data connection.");
  EXPECT_EQ(ReadText(Root("SD/game.prg")), std::string(100000, 'n'));
  EXPECT_FALSE(fs::exists(Root("SD/stolen")));
  EXPECT_FALSE(fs::exists(Root(".kelvo-sim-uploads")));
}

TEST_F(FTPServerTest, FolderSwappedForALinkAfterTheCheckLeadsNowhere) {
  if (!platform::testing::kSymlinks) GTEST_SKIP() << "no symbolic links here";
  scratch_.Write("root/SD/dir/keep.txt", "keep");
  fs::create_directories(scratch_.Sub("outside"));
  StartServer();
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  std::uint16_t port = PasvPort(raw.Command("PASV"));
  // The path is checked when STOR comes; the swap happens while the transfer is set up.
  EXPECT_EQ(raw.Command("STOR /SD/dir/x.txt").substr(0, 4), "150 ");
  fs::rename(Root("SD/dir"), Root("SD/dir.real"));
  fs::create_directory_symlink(scratch_.Sub("outside"), Root("SD/dir"));
  asio::io_context io;
  tcp::socket data(io);
  data.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  asio::write(data, asio::buffer(std::string_view("planted")));
  data.close();
  EXPECT_EQ(raw.Read(), "452 Requested action not taken.");
  EXPECT_FALSE(fs::exists(scratch_.Sub("outside/x.txt")));
  EXPECT_TRUE(fs::is_empty(scratch_.Sub("outside")));
}

TEST_F(FTPServerTest, PassivePortsComeFromTheConfiguredRange) {
  // A port free just now stands for the range.
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const std::uint16_t free_port = probe.local_endpoint().port();
  probe.close();
  FTPServer::Options options;
  options.passive_first = options.passive_last = free_port;
  options.passive_fallback = false;
  StartServer(options);
  RawFTP raw(port_);
  raw.Read();
  raw.Login();
  EXPECT_EQ(PasvPort(raw.Command("PASV")), free_port);
  raw.Send("ABOR");  // gives the port up, without a reply
  EXPECT_EQ(raw.Command("NOOP"), "200 Command okay.");

  // Taken by someone else, three binds fail: 425.
  tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), free_port));
  EXPECT_EQ(raw.Command("PASV"), "425 Can't open data connection.");
}

}  // namespace
}  // namespace kelvo::sim::testing
