// Data connections (passive and active) and the commands that move bytes over them. Files
// are streamed through one fixed-size buffer in both directions, so a transfer's memory
// does not grow with the file.

#include "internal/sim/ftp_session.h"  // first: <utility> before the Asio headers

#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSendChunk = 64 * 1024;
constexpr std::string_view kComplete = "226 Closing data connection.";
constexpr std::string_view kNoData = "425 Can't open data connection.";

using asio::awaitable;

asio::ip::address Plain(asio::ip::address address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

// "h1,h2,h3,h4,p1,p2", each 0 to 255.
std::optional<tcp::endpoint> ParsePort(std::string_view text) {
  std::array<unsigned, 6> n{};
  for (std::size_t i = 0; i < n.size(); ++i) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n[i]);
    if (ec != std::errc() || n[i] > 255 || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (i + 1 < n.size()) {
      if (!text.starts_with(',')) return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  asio::ip::address_v4::bytes_type host = {
      static_cast<unsigned char>(n[0]), static_cast<unsigned char>(n[1]),
      static_cast<unsigned char>(n[2]), static_cast<unsigned char>(n[3])};
  return tcp::endpoint(asio::ip::address_v4(host), static_cast<std::uint16_t>(n[4] * 256 + n[5]));
}

}  // namespace

std::string FTPSession::Outcome(bool ok, std::string_view failure) const {
  // Before 3.15 every transfer ended with 226, whatever happened.
  if (ok || !config_->options.firmware.AtLeast315()) return std::string(kComplete);
  return std::string(failure);
}

void FTPSession::ArmData(std::chrono::milliseconds timeout) {
  data_timer_.expires_after(timeout);
  data_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->data_timer_.expiry() > asio::steady_timer::clock_type::now()) return;
    self->CutData();
  });
}

void FTPSession::DisarmData() { data_timer_.expires_at(asio::steady_timer::time_point::max()); }

void FTPSession::ArmSlowWatch() {
  window_bytes_ = 0;
  slow_timer_.expires_after(config_->options.slow_window);
  slow_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->slow_timer_.expiry() > asio::steady_timer::clock_type::now()) return;
    if (self->window_bytes_ < self->config_->options.min_bytes_per_window) {
      self->CutData();  // a trickle holds a place as a silent client would
    } else {
      self->ArmSlowWatch();
    }
  });
}

void FTPSession::DisarmSlowWatch() {
  slow_timer_.expires_at(asio::steady_timer::time_point::max());
}

void FTPSession::CutData() {
  // Closing (never destroying) lets an operation still waiting on them end with an error.
  boost::system::error_code ec;
  if (passive_) passive_->close(ec);
  if (data_) data_->close(ec);
}

void FTPSession::DropPassive() {
  boost::system::error_code ec;
  if (passive_) passive_->close(ec);
  passive_.reset();
}

std::optional<tcp::acceptor> FTPSession::BindPassive(const asio::ip::address& address) {
  const FTPServer::Options& options = config_->options;
  const std::uint32_t range =
      options.passive_last >= options.passive_first
          ? static_cast<std::uint32_t>(options.passive_last - options.passive_first) + 1
          : 1;
  auto bind = [&](std::uint16_t port) -> std::optional<tcp::acceptor> {
    boost::system::error_code ec;
    tcp::acceptor acceptor(control_.get_executor());
    tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && options.throttle > 0) {
      // Under a throttle, a small window keeps an uploading client's bytes in its own
      // buffers rather than in ours, so that it is still sending while we pace them.
      acceptor.set_option(asio::socket_base::receive_buffer_size(4096), ec);
    }
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::nullopt;
    return acceptor;
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::uint32_t offset = config_->next_passive.fetch_add(1) % range;
    if (auto acceptor = bind(static_cast<std::uint16_t>(options.passive_first + offset))) {
      return acceptor;
    }
  }
  if (options.passive_fallback) return bind(0);
  return std::nullopt;
}

awaitable<void> FTPSession::Pasv(std::string) {
  DropPassive();
  active_.reset();
  boost::system::error_code ec;
  // The address the client reached us on, when the service listens on every address.
  asio::ip::address address = config_->address;
  if (address.is_unspecified()) address = control_.local_endpoint(ec).address();
  address = Plain(address);
  if (ec || !address.is_v4()) {
    // A PASV reply can name only an IPv4 address, and EPSV is not offered (the device's
    // clients must cope without it).
    co_await Reply("425 Passive mode needs an IPv4 connection.");
    co_return;
  }
  std::optional<tcp::acceptor> acceptor = BindPassive(address);
  if (!acceptor) {
    co_await Reply(std::string(kNoData));
    co_return;
  }
  std::uint16_t port = acceptor->local_endpoint(ec).port();
  passive_.emplace(std::move(*acceptor));
  asio::ip::address_v4::bytes_type host = address.to_v4().to_bytes();
  co_await Reply(fmt::format("227 Entering Passive Mode ({},{},{},{},{},{}).", host[0], host[1],
                             host[2], host[3], port / 256, port % 256));
}

awaitable<void> FTPSession::Port(std::string arg) {
  DropPassive();
  active_.reset();
  std::optional<tcp::endpoint> endpoint = ParsePort(arg);
  boost::system::error_code ec;
  asio::ip::address peer = Plain(control_.remote_endpoint(ec).address());
  if (!endpoint) {
    co_await Reply("501 Syntax error in parameters or arguments.");
  } else if (ec || endpoint->address() != peer) {
    // Connecting to anyone a client names would make the device a relay to third hosts.
    co_await Reply("501 PORT must name the client's own address.");
  } else {
    active_ = *endpoint;
    co_await Reply("200 Command okay.");
  }
}

awaitable<bool> FTPSession::AcceptFromPeer() {
  boost::system::error_code ec;
  const asio::ip::address peer = Plain(control_.remote_endpoint(ec).address());
  std::chrono::milliseconds wait = config_->options.data_timeout;
  if (!config_->options.firmware.AtLeast315()) wait *= 2;  // 10 s before 3.15
  ArmData(wait);
  for (;;) {
    data_.emplace(control_.get_executor());
    co_await passive_->async_accept(*data_, Await(ec));
    if (ec) break;
    boost::system::error_code peer_ec;
    tcp::endpoint from = data_->remote_endpoint(peer_ec);
    if (!peer_ec && Plain(from.address()) == peer) break;
    // Someone else took the port: shut out at once, and the wait goes on.
    data_->close(peer_ec);
  }
  DisarmData();
  co_return !ec;
}

awaitable<bool> FTPSession::OpenData(std::string opening) {
  if (!passive_ && !active_) {
    co_await Reply("425 Can't open data connection, use PORT or PASV first.");
    co_return false;
  }
  co_await Reply("150 " + opening);
  bool open = false;
  if (active_) {
    boost::system::error_code ec;
    data_.emplace(control_.get_executor());
    ArmData();
    co_await data_->async_connect(*std::exchange(active_, std::nullopt), Await(ec));
    DisarmData();
    open = !ec;
  } else {
    open = co_await AcceptFromPeer();
  }
  DropPassive();
  if (!open) {
    data_.reset();
    co_await Reply(Outcome(false, kNoData));
    co_return false;
  }
  ArmSlowWatch();
  data_bytes_ = 0;
  data_start_ = std::chrono::steady_clock::now();
  co_return !closing_;
}

awaitable<bool> FTPSession::SendData(std::string_view bytes) {
  while (!bytes.empty()) {
    // One chunk at a time, so that the floor sees a slow reader before the whole is out.
    std::string_view chunk = bytes.substr(0, DataChunk(kSendChunk));
    boost::system::error_code ec;
    ArmData();
    co_await asio::async_write(*data_, asio::buffer(chunk.data(), chunk.size()), Await(ec));
    DisarmData();
    if (ec) co_return false;
    Moved(chunk.size());
    co_await Paced(chunk.size());
    bytes.remove_prefix(chunk.size());
  }
  co_return true;
}

awaitable<void> FTPSession::FinishData(std::string text) {
  DisarmSlowWatch();
  if (data_) {
    boost::system::error_code ec;
    data_->shutdown(tcp::socket::shutdown_both, ec);
    data_->close(ec);
    data_.reset();
    Trace(fmt::format("data closed after {} bytes", data_bytes_));
  }
  co_await Hold();
  co_await Reply(std::move(text));
}

}  // namespace kelvo::sim
