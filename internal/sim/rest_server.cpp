#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "internal/sim/rest_server.h"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "internal/platform/listen.h"
#include "internal/sim/rest_routes.h"
#include "internal/sim/text.h"

namespace kelvo::sim {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// Uploads are kept in memory; the largest thing worth uploading is a 16 MiB REU image.
constexpr std::uint64_t kMaxBody = 32u << 20;
constexpr std::uint32_t kMaxHeader = 16 * 1024;

std::string Serialize(const RestReply& reply) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", reply.status,
                                ReasonPhrase(reply.status));
  for (const auto& [name, value] : reply.headers) out += fmt::format("{}: {}\r\n", name, value);
  out += fmt::format("Content-Length: {}\r\n\r\n", reply.body.size());
  out += reply.body;
  return out;
}

}  // namespace

struct RestServerState : std::enable_shared_from_this<RestServerState> {
  RestServerState(net::io_context& io, Device& device, RestServer::Options options)
      : io(io), device(device), options(std::move(options)), acceptor(io) {}

  net::io_context& io;
  Device& device;
  RestServer::Options options;
  tcp::acceptor acceptor;

  net::awaitable<void> Accept(std::shared_ptr<RestServerState> self) {
    for (;;) {
      error_code ec;
      tcp::socket socket =
          co_await acceptor.async_accept(net::redirect_error(net::use_awaitable, ec));
      if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) continue;
      net::co_spawn(io, Serve(self, std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> Serve(std::shared_ptr<RestServerState> self, tcp::socket socket) {
    (void)self;  // keeps the state alive while the connection lasts
    beast::tcp_stream stream(std::move(socket));
    stream.expires_after(options.timeout);
    error_code ec;
    auto token = net::redirect_error(net::use_awaitable, ec);
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeader);
    parser.body_limit(kMaxBody);

    std::optional<RestReply> refusal;
    co_await http::async_read_header(stream, buffer, parser, token);
    const auto expect = parser.get()[http::field::expect];
    if (!ec && EqualsIgnoringCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
      // Clients that wait for leave to send a body (curl -T) would otherwise pause first.
      co_await net::async_write(
          stream, net::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), token);
    }
    if (!ec) co_await http::async_read(stream, buffer, parser, token);
    const bool malformed =
        ec && ec != http::error::end_of_stream && ec != http::error::partial_message &&
        ec.category() == http::make_error_code(http::error::bad_method).category();
    if (ec == http::error::body_limit) {
      refusal = JsonReply(507, nlohmann::ordered_json::object(), {"Out of memory"});
    } else if (malformed) {
      refusal = RestReply{400, {}, {}};
    } else if (ec) {
      co_return;  // the client went away or stalled
    }

    RestReply reply;
    if (refusal) {
      reply = std::move(*refusal);
    } else {
      reply = Dispatch(device, ToRestRequest(parser));
    }
    const std::string bytes = Serialize(reply);
    co_await net::async_write(stream, net::buffer(bytes), token);
    if (ec) co_return;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Wait for the client to close first, so that its last bytes never meet a reset.
    char sink[512];
    while (!ec) co_await stream.async_read_some(net::buffer(sink), token);
  }

  static RestRequest ToRestRequest(http::request_parser<http::string_body>& parser) {
    const auto& message = parser.get();
    RestRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    // A body is there when the request announced one: chunked, or a non-zero length.
    const bool announced =
        parser.chunked() || (parser.content_length() && *parser.content_length() > 0);
    if (announced) request.body = std::move(parser.get().body());
    return request;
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
  net::co_spawn(state_->io, state_->Accept(state_), net::detached);
  return port;
}

void RestServer::Stop() {
  error_code ec;
  state_->acceptor.close(ec);
}

}  // namespace kelvo::sim
