/*
 * Answers the UDP identification probe: each datagram received gets one reply, plain or JSON,
 * built from the device's hostname, firmware, hardware class, password and unique id.
 * IdentServerState owns the socket and keeps one receive pending at a time. The shared pointer
 * each handler holds keeps the state alive until Stop() closes the socket, which ends the loop.
 * The facts are copied under the device mutex, and the answer is built outside it.
 */
#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "internal/sim/ident.h"

#include <array>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <nlohmann/json.hpp>

#include "internal/sim/identity.h"
#include "internal/sim/rest_message.h"

namespace kelvo::sim {

namespace net = boost::asio;
using net::ip::udp;

// The device echoes at most this many bytes of a request.
constexpr std::size_t kIdentEcho = 32;

IdentFacts IdentFactsOf(const Device& device) {
  return {device.options.hostname, device.options.unique_id, device.options.firmware.version,
          device.options.hardware.u64_class, !device.options.password.empty()};
}

std::string IdentProduct(const IdentFacts& facts) {
  const std::string_view version = FirmwareVersionName(facts.firmware);
  // Ultimate 64 class hardware puts the core version after the product name; other hardware puts
  // the FPGA version in parentheses at the end instead.
  if (facts.u64_class) return fmt::format("{} (V{}) {}", kSimProduct, kSimCoreVersion, version);
  return fmt::format("{} {} ({})", kSimProduct, version, kSimFPGAVersion);
}

std::string MenuHeader(const IdentFacts& facts) {
  return fmt::format("*** {} ***", IdentProduct(facts));
}

std::string IdentAnswer(const IdentFacts& facts, std::string_view datagram) {
  const std::string version(FirmwareVersionName(facts.firmware));
  const std::string menu_header = MenuHeader(facts);
  // A datagram beginning with "json" asks for the JSON form. Any other datagram gets its own first
  // 32 bytes echoed, then the hostname and the menu header, separated by commas.
  if (datagram.substr(0, 4) != "json") {
    return fmt::format("{},{},{}", datagram.substr(0, kIdentEcho), facts.hostname, menu_header);
  }
  nlohmann::ordered_json data;
  data["product"] = IdentProduct(facts);
  data["firmware_version"] = version;
  data["fpga_version"] = kSimFPGAVersion;
  if (facts.u64_class) data["core_version"] = kSimCoreVersion;
  data["hostname"] = facts.hostname;
  data["menu_header"] = menu_header;
  // Any bytes at all; the renderer replaces what is no UTF-8, where the device would send
  // them as they came.
  data["your_string"] = std::string(datagram.substr(4, kIdentEcho));
  // Both keys appear only when they carry something, so an unprotected device without an id sends
  // neither.
  if (facts.password_set) data["password_protected"] = true;
  if (!facts.unique_id.empty()) data["unique_id"] = facts.unique_id;
  return RenderDeviceJSON(data);
}

struct IdentServerState : std::enable_shared_from_this<IdentServerState> {
  IdentServerState(net::io_context& io, Device& device, IdentServer::Options options)
      : socket(io), device(device), options(std::move(options)) {}

  void Receive() {
    socket.async_receive_from(
        net::buffer(buffer), sender,
        [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
          // Cancellation or a closed socket ends the loop; any other error skips the answer but
          // still issues the next receive.
          if (ec == net::error::operation_aborted || !self->socket.is_open()) return;
          if (!ec) self->Answer(std::string_view(self->buffer.data(), n));
          self->Receive();
        });
  }

  void Answer(std::string_view datagram) {
    IdentFacts facts;
    {
      // The lock is held only while the facts are copied, so formatting and sending run without
      // the device mutex.
      std::lock_guard<std::mutex> lock(device.mutex);
      facts = IdentFactsOf(device);
    }
    const std::string answer = IdentAnswer(facts, datagram);
    // A client that is gone by now loses its answer, as it would with the device.
    boost::system::error_code ignored;
    socket.send_to(net::buffer(answer), sender, 0, ignored);
  }

  udp::socket socket;
  Device& device;
  IdentServer::Options options;
  // Longer datagrams are cut: only their first 36 bytes ever matter.
  std::array<char, 1500> buffer{};
  udp::endpoint sender;
};

IdentServer::IdentServer(net::io_context& io, Device& device, Options options)
    : state_(std::make_shared<IdentServerState>(io, device, std::move(options))) {}

IdentServer::~IdentServer() { Stop(); }

// The port actually bound is returned, so that a configured port of 0 reports the one the system
// chose.
Result<std::uint16_t> IdentServer::Start() {
  const std::string where =
      fmt::format("listen on {}:{}", state_->options.address, state_->options.port);
  boost::system::error_code ec;
  const net::ip::address address = net::ip::make_address(state_->options.address, ec);
  if (ec) return Wrap(where, ec.message());
  const udp::endpoint endpoint(address, state_->options.port);
  if (state_->socket.open(endpoint.protocol(), ec); ec) return Wrap(where, ec.message());
  if (state_->socket.bind(endpoint, ec); ec) {
    // A failed bind closes the socket again, so nothing stays open on the error path.
    state_->socket.close(ec);
    return Wrap(where, ec.message());
  }
  const std::uint16_t port = state_->socket.local_endpoint(ec).port();
  // Receiving starts only once the bind has succeeded.
  state_->Receive();
  return port;
}

void IdentServer::Stop() {
  boost::system::error_code ignored;
  state_->socket.close(ignored);
}

}  // namespace kelvo::sim
