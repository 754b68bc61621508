#pragma once

// Test fixture: the simulated REST service on a loopback port over a fresh storage folder,
// run by a thread of its own, and a raw HTTP client whose requests are sent byte for byte
// (header case, missing bodies, chunked bodies), so that the exact replies can be checked.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/platform/scratch_for_test.h"
#include "internal/sim/device.h"
#include "internal/sim/read_limit_for_test.h"
#include "internal/sim/rest_server.h"
#include "internal/sim/storage.h"
#include "internal/util/ascii.h"

namespace kelvo::sim::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// What the web server sends for anything that is no route and no page.
inline constexpr std::string_view kBare404 = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";

struct HTTPReply {
  int status = 0;
  std::string reason;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  nlohmann::json JSON() const { return nlohmann::json::parse(body); }
  // The reply's `errors` texts.
  std::vector<std::string> Errors() const {
    return JSON().at("errors").get<std::vector<std::string>>();
  }
};

inline std::ostream& operator<<(std::ostream& os, const HTTPReply& reply) {
  return os << reply.status << " " << reply.reason << "\n" << reply.body;
}

// Everything the server sends on `socket` until it closes.
inline std::string ReadToClose(tcp::socket& socket) {
  std::string wire;
  boost::system::error_code ec;
  char piece[65536];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(piece), ec);
    wire.append(piece, n);
    if (ec) break;
  }
  return wire;
}

// Sends `raw` on a fresh connection and returns what the server sends until it closes.
inline std::string RawWire(std::uint16_t port, const std::string& raw) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  LimitReads(socket);
  boost::system::error_code ec;
  asio::write(socket, asio::buffer(raw), ec);  // a refused head may meet a reset
  return ReadToClose(socket);
}

// The reply in its parts; status 0 when none came.
inline HTTPReply ParseReply(const std::string& wire) {
  HTTPReply reply;
  const std::size_t head_end = wire.find("\r\n\r\n");
  if (head_end == std::string::npos) return reply;
  const std::string head = wire.substr(0, head_end);
  reply.body = wire.substr(head_end + 4);
  std::size_t line_end = head.find("\r\n");
  const std::string status_line = head.substr(0, line_end);
  reply.status = std::stoi(status_line.substr(9, 3));
  reply.reason = status_line.size() > 13 ? status_line.substr(13) : "";
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string field =
        head.substr(start, line_end == std::string::npos ? line_end : line_end - start);
    const std::size_t colon = field.find(':');
    std::string name = ToLowerAscii(field.substr(0, colon));
    reply.headers[name] = field.substr(colon + 2);
  }
  return reply;
}

inline HTTPReply RawExchange(std::uint16_t port, const std::string& raw) {
  return ParseReply(RawWire(port, raw));
}

class RestFixture : public ::testing::Test {
 protected:
  void SetUp() override { Restart(DeviceOptions()); }

  void TearDown() override { StopServer(); }

  // A fresh device with `options` over the same storage folder. Its keyboard's clock is the
  // fixture's, which only Elapse moves.
  void Restart(DeviceOptions options) {
    StopServer();
    if (!options.clock) {
      options.clock = [this] { return InputClock::time_point(std::chrono::milliseconds(now_ms_)); };
    }
    Result<Storage> storage = Storage::Open(scratch_.path());
    ASSERT_TRUE(storage) << storage.error();
    device_ = std::make_unique<Device>(std::move(*storage), std::move(options));
    io_ = std::make_unique<asio::io_context>();
    server_ = std::make_unique<RestServer>(*io_, *device_, server_options_);
    Result<std::uint16_t> port = server_->Start();
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    thread_ = std::thread([this] { io_->run(); });
  }

  void StopServer() {
    if (!io_) return;
    asio::post(*io_, [this] { server_->Stop(); });
    io_->stop();
    thread_.join();
    server_.reset();
    io_.reset();
  }

  HTTPReply Send(const std::string& method, const std::string& target,
                 const std::string& extra_headers = "") {
    return RawExchange(
        port_, method + " " + target + " HTTP/1.1\r\nHost: device\r\n" + extra_headers + "\r\n");
  }

  // A POST whose body goes chunked, as kelvo sends uploads.
  HTTPReply Post(const std::string& target, const std::string& body,
                 const std::string& extra_headers = "") {
    std::string raw = "POST " + target +
                      " HTTP/1.1\r\nHost: device\r\nContent-Type: application/octet-stream\r\n"
                      "Transfer-Encoding: chunked\r\n" +
                      extra_headers + "\r\n";
    if (!body.empty()) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", body.size());
      raw += size + body + "\r\n";
    }
    raw += "0\r\n\r\n";
    return RawExchange(port_, raw);
  }

  // Writes `content` into the storage at the device path `path` ("/USB0/a.prg").
  void PutFile(const std::string& path, const std::string& content) {
    scratch_.Write(path.substr(1), content);
  }
  std::string StoredFile(const std::string& path) {
    return platform::testing::ReadText(scratch_.Sub(path.substr(1)));
  }

  Device& device() { return *device_; }

  // Moves the device's clock on: key taps play as this time passes.
  void Elapse(std::chrono::milliseconds time) { now_ms_ += time.count(); }

  RestServer::Options server_options_{"127.0.0.1", 0};
  platform::testing::ScratchDir scratch_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<RestServer> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::atomic<std::int64_t> now_ms_{0};
};

}  // namespace kelvo::sim::testing
