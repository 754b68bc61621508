#pragma once

// Test fixture: the simulated FTP service on a loopback port over a fresh storage folder,
// run by a thread of its own; a raw control connection for exchanges whose exact replies
// matter; kelvo's own client for whole operations.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/api/client.h"
#include "internal/ftp/reply.h"
#include "internal/platform/scratch_for_test.h"
#include "internal/sim/ftp_server.h"
#include "internal/sim/read_limit_for_test.h"
#include "internal/sim/storage.h"

namespace kelvo::sim::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A control connection driven line by line.
class RawFTP {
 public:
  explicit RawFTP(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    LimitReads(socket_);
  }

  // The next reply, lines joined by "\n" without their CR LF; "" when the server hung up.
  std::string Read() {
    std::string reply;
    for (;;) {
      boost::system::error_code ec;
      std::size_t n = asio::read_until(socket_, inbox_, "\r\n", ec);
      if (ec) return reply;
      const auto data = inbox_.data();  // outlives the iterators into it
      auto begin = asio::buffers_begin(data);
      std::string line(begin, begin + static_cast<std::ptrdiff_t>(n) - 2);
      inbox_.consume(n);
      if (!reply.empty()) reply += "\n";
      reply += line;
      // A multi-line reply ends with the line that starts with its code and a space.
      std::string code = reply.substr(0, 3);
      if (line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ') return reply;
      if (reply.size() >= 4 && reply[3] != '-') return reply;
    }
  }

  void Send(std::string_view line) {
    std::string wire(line);
    wire += "\r\n";
    asio::write(socket_, asio::buffer(wire));
  }

  std::string Command(std::string_view line) {
    Send(line);
    return Read();
  }

  void Login(std::string_view password = "x") {
    Command("USER anonymous");
    ASSERT_EQ(Command(fmt::format("PASS {}", password)).substr(0, 3), "230");
  }

  // PASV, then a data connection to the port it names.
  tcp::socket Passive() {
    std::string reply = Command("PASV");
    tcp::socket data(io_);
    EXPECT_EQ(reply.substr(0, 4), "227 ") << reply;
    Result<ftp::Endpoint> endpoint = ftp::ParsePasvEndpoint(reply.substr(4));
    if (!endpoint) return data;
    data.connect(tcp::endpoint(asio::ip::make_address(endpoint->host), endpoint->port));
    LimitReads(data);
    return data;
  }

  // Everything the data connection brings until the server closes it.
  static std::string ReadAll(tcp::socket& data) {
    std::string all;
    boost::system::error_code ec;
    asio::read(data, asio::dynamic_buffer(all), ec);
    return all;
  }

  // Whether the server has closed the connection (reads what is left first).
  bool Closed() {
    boost::system::error_code ec;
    char byte;
    while (!ec) socket_.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

  tcp::socket& socket() { return socket_; }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  asio::streambuf inbox_;
};

class FTPServerTest : public ::testing::Test {
 protected:
  void TearDown() override { StopServer(); }

  // Starts the service over `<scratch>/root`; content may be written there first.
  void StartServer(FTPServer::Options options = {}) {
    Result<Storage> storage = Storage::Open(scratch_.Sub("root"));
    ASSERT_TRUE(storage) << storage.error();
    storage_.emplace(std::move(*storage));
    options.address = "127.0.0.1";
    options.port = 0;
    server_.emplace(io_, *storage_, options);
    Result<std::uint16_t> port = server_->Start();
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    runner_ = std::async(std::launch::async, [this] { io_.run(); });
  }

  // Stop() must leave the io_context without work, so that its run ends by itself.
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    if (runner_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "sessions still running after Stop()";
      io_.stop();
    }
    runner_.wait();
    server_.reset();
  }

  api::Client Client(std::string password = {}) const {
    api::Client client = api::NewClient("127.0.0.1", 80, false, std::move(password));
    client.FTPPort = port_;
    return client;
  }

  std::string Root(std::string_view relative) const {
    return scratch_.Sub("root/" + std::string(relative));
  }

  // The name of an unfinished upload waiting in the storage's staging folder, or "".
  std::string Staged() const {
    std::error_code ec;
    const std::filesystem::path folder = Root(Storage::kStagingFolder);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      return it->path().filename().string();
    }
    return "";
  }

  platform::testing::ScratchDir scratch_;
  asio::io_context io_;
  std::optional<Storage> storage_;
  std::optional<FTPServer> server_;
  std::future<void> runner_;
  std::uint16_t port_ = 0;
};

}  // namespace kelvo::sim::testing
