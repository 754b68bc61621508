/*
 * Finds devices by sending an Ident request over UDP to each target and listening on the same
 * socket until the wait ends. Discover opens an IPv4 socket with broadcast enabled on a port the
 * system picks, resolves and sends to every target, and records the targets that failed. It fails
 * only when no target was reached. ReplyCollector keeps one receive pending at a time and adds
 * each reply that ParseIdentReply accepts for the token. The io_context runs in short slices so
 * that stop requests are seen. The found devices are then sorted.
 */
#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "internal/api/discover.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "internal/util/stop.h"

namespace kelvo::api {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// How often the wait looks for a stop request.
constexpr std::chrono::milliseconds kStopPoll{100};

// The target's endpoint: a dotted address as it is, a name through the resolver.
Result<udp::endpoint> ResolveTarget(asio::io_context& io, const IdentTarget& target) {
  boost::system::error_code ec;
  const asio::ip::address_v4 address = asio::ip::make_address_v4(target.host, ec);
  // A dotted IPv4 address is used directly, without asking the resolver.
  if (!ec) return udp::endpoint(address, target.port);
  udp::resolver resolver(io);
  // Only IPv4 results are asked for, since the socket is opened for IPv4, and the first result is
  // used.
  auto results = resolver.resolve(udp::v4(), target.host, std::to_string(target.port), ec);
  if (ec || results.empty()) {
    // The resolver can succeed yet return nothing, so that case gets its own text.
    return Fail(ec ? ec.message() : std::string("no IPv4 address for this name"));
  }
  return results.begin()->endpoint();
}

// Receives datagrams until the socket closes, handing each trusted reply to `found`.
class ReplyCollector {
 public:
  ReplyCollector(udp::socket& socket, std::string token)
      : socket_(socket), token_(std::move(token)) {}

  // Each completion starts the next receive, so one stays pending until the socket closes and the
  // aborted completion ends the chain.
  void Start() {
    socket_.async_receive_from(asio::buffer(buffer_), sender_,
                               [this](const boost::system::error_code& ec, std::size_t n) {
                                 if (ec == asio::error::operation_aborted) return;
                                 // An ICMP "port unreachable" from an address that was asked
                                 // surfaces here as an error of the next receive; it ends nothing.
                                 if (!ec) Take(std::string_view(buffer_.data(), n));
                                 Start();
                               });
  }

  std::vector<FoundDevice>& devices() { return devices_; }

 private:
  void Take(std::string_view datagram) {
    std::optional<IdentReply> reply = ParseIdentReply(datagram, token_);
    // sender_ still holds this datagram's address, because the next receive starts only after Take
    // returns.
    if (reply) AddIdentReply(devices_, *reply, sender_.address().to_string());
  }

  udp::socket& socket_;
  std::string token_;
  // 65536 bytes holds any UDP datagram, so no reply is cut short.
  std::array<char, 65536> buffer_{};
  udp::endpoint sender_;
  std::vector<FoundDevice> devices_;
};

}  // namespace

Result<DiscoverResult> Discover(const DiscoverOptions& options) {
  asio::io_context io;
  udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  // Broadcast must be on for sends to a subnet's broadcast address. Binding to port 0 lets the
  // system pick the port that replies come back to.
  if (!ec) socket.set_option(asio::socket_base::broadcast(true), ec);
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (ec) return Wrap("cannot open a UDP socket", ec.message());

  DiscoverResult result;
  // The same request, with the same token, goes to every target.
  const std::string request = IdentRequest(options.token);
  std::size_t sent = 0;
  for (const IdentTarget& target : options.targets) {
    const std::string name = fmt::format("{}:{}", target.host, target.port);
    Result<udp::endpoint> endpoint = ResolveTarget(io, target);
    // A send is made only when resolving succeeded. Either failure is then recorded as "host:port:
    // reason" and the loop moves on.
    if (endpoint) socket.send_to(asio::buffer(request), *endpoint, 0, ec);
    if (!endpoint || ec) {
      result.unsent.push_back(
          fmt::format("{}: {}", name, endpoint ? ec.message() : endpoint.error()));
      continue;
    }
    ++sent;
  }
  // With targets given and none reached, the call fails. With no targets at all, it still waits
  // and returns an empty list.
  if (sent == 0 && !result.unsent.empty()) {
    std::string reasons;
    // The reasons are joined with "; ".
    for (const std::string& line : result.unsent) reasons += (reasons.empty() ? "" : "; ") + line;
    return Wrap("the request could not be sent", reasons);
  }

  ReplyCollector collector(socket, options.token);
  collector.Start();
  // The wait runs in slices of at most kStopPoll, so StopRequested is checked often: a 250 ms wait
  // runs as 100, 100 and 50 ms.
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  for (;;) {
    // A stop request returns an error and drops any replies collected so far.
    if (StopRequested()) return Fail("interrupted");
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    io.run_for(std::min<std::chrono::steady_clock::duration>(kStopPoll, deadline - now));
  }
  // The close error is ignored, and the collected devices are moved out of the collector.
  socket.close(ec);
  result.devices = std::move(collector.devices());
  SortFoundDevices(result.devices);
  return result;
}

}  // namespace kelvo::api
