#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "internal/sim/rest_server.h"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "internal/platform/listen.h"
#include "internal/sim/rest_routes.h"
#include "internal/sim/rest_wire.h"

namespace kelvo::sim {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// The device's web server has this many connection slots.
constexpr int kSlots = 4;
// Uploads are kept in memory; the largest thing worth uploading is a 16 MiB REU image.
constexpr std::uint64_t kMaxBody = 32u << 20;
// Writes and the wait for the client's close are bounded even where reads are not, so
// that a client that stops reading cannot hold a slot.
constexpr std::chrono::seconds kSendTimeout{15};

std::string Serialize(const RestReply& reply) {
  // The bare 404 of the built-in web server has no other header and no body.
  if (reply.bare) return "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
  std::string out = fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", reply.status,
                                ReasonPhrase(reply.status));
  for (const auto& [name, value] : reply.headers) out += fmt::format("{}: {}\r\n", name, value);
  if (reply.sized) out += fmt::format("Content-Length: {}\r\n", reply.body.size());
  out += "\r\n";
  out += reply.body;
  return out;
}

}  // namespace

struct RestServerState : std::enable_shared_from_this<RestServerState> {
  RestServerState(net::io_context& io, Device& device, RestServer::Options options)
      : io(io),
        strand(net::make_strand(io)),
        device(device),
        options(std::move(options)),
        acceptor(strand),
        slot_freed(strand) {}

  net::io_context& io;
  // Every connection and the accept loop run here, so that the slot count needs no lock
  // when the context is run by several threads.
  net::strand<net::io_context::executor_type> strand;
  Device& device;
  RestServer::Options options;
  tcp::acceptor acceptor;
  net::steady_timer slot_freed;  // cancelled whenever a connection ends
  int busy = 0;
  bool stopped = false;

  // A connection's hold on one of the slots, taken by the accept loop (so that it counts
  // before the connection's coroutine first runs) and handed to the connection.
  class Slot {
   public:
    explicit Slot(RestServerState& state) : state_(state) {}
    ~Slot() { Release(); }
    void Release() {
      if (released_) return;
      released_ = true;
      --state_.busy;
      if (!state_.stopped) state_.slot_freed.cancel();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    RestServerState& state_;
    bool released_ = false;
  };

  net::awaitable<void> Accept(std::shared_ptr<RestServerState> self) {
    auto token = [](error_code& ec) { return net::redirect_error(net::use_awaitable, ec); };
    for (;;) {
      error_code ec;
      // A full house leaves further clients in the backlog, unaccepted, as the device does.
      while (busy >= kSlots && !stopped) {
        slot_freed.expires_at(net::steady_timer::time_point::max());
        co_await slot_freed.async_wait(token(ec));
      }
      if (stopped || !acceptor.is_open()) co_return;
      tcp::socket socket = co_await acceptor.async_accept(token(ec));
      if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) {
        // Out of descriptors, or a client that reset while queued: a short pause keeps a
        // lasting failure from spinning the loop.
        net::steady_timer pause(strand, std::chrono::milliseconds(50));
        co_await pause.async_wait(token(ec));
        continue;
      }
      ++busy;
      net::co_spawn(strand, Serve(self, std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> Serve(std::shared_ptr<RestServerState> self, tcp::socket socket) {
    Slot slot(*self);
    beast::tcp_stream stream(std::move(socket));
    std::optional<RestReply> reply = co_await Read(stream);
    if (!reply) co_return;  // dropped without a reply, as the device does
    error_code ec;
    auto token = net::redirect_error(net::use_awaitable, ec);
    const std::string bytes = Serialize(*reply);
    stream.expires_after(kSendTimeout);
    co_await net::async_write(stream, net::buffer(bytes), token);
    if (ec) co_return;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // The device is done with the connection here; its slot goes to the next client.
    slot.Release();
    // Wait for the client to close first, so that its last bytes never meet a reset.
    char sink[512];
    while (!ec) co_await stream.async_read_some(net::buffer(sink), token);
  }

  // Reads more bytes onto `data`; false once the client closes, fails or idles too long.
  net::awaitable<bool> ReadMore(beast::tcp_stream& stream, std::string& data) {
    if (device.options.firmware.HTTPIdleTimeout()) {
      stream.expires_after(options.idle_timeout);
    } else {
      stream.expires_never();
    }
    char piece[16384];
    error_code ec;
    const std::size_t n = co_await stream.async_read_some(
        net::buffer(piece), net::redirect_error(net::use_awaitable, ec));
    data.append(piece, n);
    co_return !ec || n > 0;
  }

  // A body refused before any route sees it, rendered as the routes' replies are.
  RestReply Refusal(int status, const std::string& error) const {
    RestReply reply = JSONReply(status, nlohmann::ordered_json::object(), {error});
    FinishReply(reply, device.options.firmware);
    return reply;
  }

  // The request and the reply it gets; nothing when the connection is to close unanswered.
  net::awaitable<std::optional<RestReply>> Read(beast::tcp_stream& stream) {
    std::string data;
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() >= kMaxRequestHead) co_return std::nullopt;
      if (!co_await ReadMore(stream, data)) co_return std::nullopt;
    }
    if (head_end + 4 > kMaxRequestHead) co_return std::nullopt;
    std::optional<RequestHead> head = ParseRequestHead(std::string_view(data).substr(0, head_end));
    if (!head) co_return std::nullopt;
    data.erase(0, head_end + 4);

    const BodyFraming framing = FramingOf(*head);
    RestRequest request{head->method, head->target, std::move(head->headers), std::nullopt};
    if (request.method == "POST") {
      if (framing.kind == BodyFraming::Kind::kLength && framing.length == 0 &&
          !device.options.firmware.AnswersEmptyPost()) {
        co_return std::nullopt;
      }
      if (framing.kind == BodyFraming::Kind::kInvalid) {
        co_return Refusal(400, "Invalid Content-Length");
      }
      if (framing.length > kMaxBody) co_return Refusal(507, "Out of memory");
      std::optional<std::string> body = co_await ReadBody(stream, framing, std::move(data));
      if (!body) co_return std::nullopt;
      if (body->size() > kMaxBody) co_return Refusal(507, "Out of memory");
      // "Content-Length: 0" announces no body at all; a POST without any framing runs on
      // an empty one.
      if (framing.kind != BodyFraming::Kind::kLength || framing.length > 0) {
        request.body = std::move(*body);
      }
    }
    co_return Dispatch(device, request);
  }

  // The body as framed; nothing when the client goes before sending all of it, or sends a
  // malformed chunk. A body past kMaxBody is cut there (the caller refuses it).
  net::awaitable<std::optional<std::string>> ReadBody(beast::tcp_stream& stream,
                                                      const BodyFraming& framing,
                                                      std::string received) {
    if (framing.kind == BodyFraming::Kind::kNone) co_return std::string();
    if (framing.kind == BodyFraming::Kind::kLength) {
      while (received.size() < framing.length) {
        if (!co_await ReadMore(stream, received)) co_return std::nullopt;
      }
      received.resize(framing.length);
      co_return received;
    }
    ChunkedDecoder decoder;
    std::string body;
    for (;;) {
      const ChunkedDecoder::State state = decoder.Feed(received, body);
      if (state == ChunkedDecoder::State::kDone) co_return body;
      if (state == ChunkedDecoder::State::kBad) co_return std::nullopt;
      if (body.size() > kMaxBody) co_return body;
      received.clear();
      if (!co_await ReadMore(stream, received)) co_return std::nullopt;
    }
  }
};

RestServer::RestServer(net::io_context& io, Device& device, Options options)
    : state_(std::make_shared<RestServerState>(io, device, std::move(options))) {}

RestServer::~RestServer() { Stop(); }

Result<std::uint16_t> RestServer::Start() {
  const std::string where =
      fmt::format("listen on {}:{}", state_->options.address, state_->options.port);
  error_code ec;
  const net::ip::address address = net::ip::make_address(state_->options.address, ec);
  if (ec) return Wrap(where, ec.message());
  const tcp::endpoint endpoint(address, state_->options.port);
  tcp::acceptor& acceptor = state_->acceptor;
  if (acceptor.open(endpoint.protocol(), ec); ec) return Wrap(where, ec.message());
  if (platform::kReuseListenAddress) {
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec)
      return Wrap(where, ec.message());
  }
  if (acceptor.bind(endpoint, ec); ec) {
    acceptor.close(ec);
    return Wrap(where, ec.message());
  }
  if (acceptor.listen(net::socket_base::max_listen_connections, ec); ec) {
    acceptor.close(ec);
    return Wrap(where, ec.message());
  }
  const std::uint16_t port = acceptor.local_endpoint(ec).port();
  net::co_spawn(state_->strand, state_->Accept(state_), net::detached);
  return port;
}

void RestServer::Stop() {
  error_code ec;
  state_->acceptor.close(ec);
  if (!state_->stopped) state_->slot_freed.cancel();
  state_->stopped = true;
}

}  // namespace kelvo::sim
