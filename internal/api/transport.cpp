#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "internal/api/transport.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "internal/util/stop.h"

namespace kelvo::api {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = net::ip::tcp;

// Large pieces keep an upload at the speed of the link with little memory.
constexpr std::size_t kUploadChunk = 256 * 1024;
constexpr std::uint32_t kHeaderLimit = 1024 * 1024;
// Replies are held whole. The device's largest is a memory read of 64 KiB; a device that never
// stops sending must not exhaust memory before the deadline ends the exchange.
constexpr std::uint64_t kBodyLimit = 16 * 1024 * 1024;
// How often a running exchange looks for a stop request.
constexpr std::chrono::milliseconds kStopPoll(100);

std::string FormatDuration(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

// One exchange on its own io_context. The coroutine runs the steps in order; the deadline
// is enforced from outside by closing the socket, which ends whatever step is waiting.
class Exchange {
 public:
  explicit Exchange(const ExchangeRequest& request) : request_(request) {}

  tl::expected<RawReply, ExchangeError> Run() {
    if (request_.verb == Verb::kPost && !request_.body) {
      return Failure(ExchangeError::Stage::kCreate, "the request has no body");
    }
    bool finished = false;
    std::exception_ptr thrown;
    net::co_spawn(ioc_, Steps(), [&](std::exception_ptr e) {
      thrown = e;
      finished = true;
    });
    // Run in short slices, so that a stop request is seen well within a second.
    const auto deadline = std::chrono::steady_clock::now() + request_.timeout;
    while (!finished && !StopRequested() && std::chrono::steady_clock::now() < deadline) {
      ioc_.run_until(std::min(deadline, std::chrono::steady_clock::now() + kStopPoll));
    }
    if (!finished) {
      (StopRequested() ? interrupted_ : timed_out_) = true;
      resolver_.cancel();
      Reset();
      ioc_.run();
    }
    if (thrown) std::rethrow_exception(thrown);
    if (error_) return tl::unexpected(*error_);
    return std::move(reply_);
  }

 private:
  enum class Step { kConnecting, kSending, kAwaiting, kReadingBody };

  static tl::unexpected<ExchangeError> Failure(ExchangeError::Stage stage, std::string cause) {
    return tl::unexpected(ExchangeError{stage, std::move(cause)});
  }

  // Records why the exchange stopped at `step`.
  void Fail(Step step, const error_code& ec, std::string_view what = {}) {
    static constexpr std::string_view kStepNames[] = {"connecting", "sending the request",
                                                      "awaiting the reply", "reading the body"};
    ExchangeError error;
    error.stage =
        step == Step::kReadingBody ? ExchangeError::Stage::kReadBody : ExchangeError::Stage::kSend;
    if (interrupted_) {
      error.cause = "interrupted";
    } else if (timed_out_) {
      error.cause = fmt::format("timeout of {} exceeded while {}", FormatDuration(request_.timeout),
                                kStepNames[static_cast<int>(step)]);
    } else if (!what.empty()) {
      error.cause = std::string(what);
    } else if (ec == http::error::end_of_stream) {
      error.cause = "the connection closed before a reply arrived";
    } else if (ec == http::error::partial_message) {
      error.cause = "the connection closed before the whole body arrived";
    } else if (ec == http::error::body_limit) {
      error.cause = fmt::format("the reply body is longer than {} bytes", kBodyLimit);
    } else {
      error.cause = fmt::format("{}: {}", kStepNames[static_cast<int>(step)], ec.message());
    }
    error_ = std::move(error);
  }

  net::awaitable<void> Steps() {
    error_code ec;
    auto token = net::redirect_error(net::use_awaitable, ec);
    const RequestURL& url = *request_.url;

    // Connect, resolving the name only when the host is no address.
    auto port = static_cast<unsigned short>(std::stoul(url.port));
    net::ip::address address = net::ip::make_address(url.host, ec);
    if (!ec) {
      co_await stream_.async_connect(tcp::endpoint(address, port), token);
    } else {
      ec = {};
      auto endpoints = co_await resolver_.async_resolve(url.host, url.port, token);
      if (ec || timed_out_) {
        Fail(Step::kConnecting, ec,
             timed_out_ ? "" : fmt::format("lookup {}: {}", url.host, ec.message()));
        co_return;
      }
      co_await stream_.async_connect(endpoints, token);
    }
    // A range connect may go on to the next address after the socket was closed at the
    // deadline, so the deadline is checked after every step, not only through errors.
    if (ec || timed_out_) {
      Fail(Step::kConnecting, ec,
           timed_out_ ? "" : fmt::format("connect to {}: {}", url.authority, ec.message()));
      co_return;
    }

    // Send. A device may answer and close before taking the whole body (a refused upload);
    // its reply then counts, and the broken write only when no reply can be read.
    co_await SendRequest(ec);
    error_code send_error = ec;
    ec = {};
    if (error_) co_return;
    if (timed_out_) {
      Fail(Step::kSending, send_error);
      co_return;
    }

    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    co_await http::async_read_header(stream_, buffer, parser, token);
    if (ec || timed_out_) {
      if (ec == http::error::body_limit && !timed_out_) {
        Fail(Step::kReadingBody, ec);  // announced by its Content-Length
      } else if (send_error) {
        Fail(Step::kSending, send_error);
      } else {
        Fail(Step::kAwaiting, ec);
      }
      co_return;
    }
    if (!parser.is_done()) {
      co_await http::async_read(stream_, buffer, parser, token);
      if (ec || timed_out_) {
        Fail(Step::kReadingBody, ec);
        co_return;
      }
    }
    http::response<http::string_body> response = parser.release();
    reply_.status_code = static_cast<int>(response.result_int());
    reply_.reason = std::string(response.reason());
    reply_.body = std::move(response.body());
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  // Writes the head and, for POST, the body in chunks. Leaves a socket error in `ec`; a
  // body that cannot be read ends the exchange at once.
  net::awaitable<void> SendRequest(error_code& ec) {
    auto token = net::redirect_error(net::use_awaitable, ec);
    const RequestURL& url = *request_.url;
    static constexpr http::verb kVerbs[] = {http::verb::get, http::verb::put, http::verb::post};
    http::request<http::empty_body> head(kVerbs[static_cast<int>(request_.verb)], url.target, 11);
    head.set(http::field::host, url.authority);
    if (!request_.password.empty()) {
      head.set("X-Password",
               boost::beast::string_view(request_.password.data(), request_.password.size()));
    }
    if (request_.verb == Verb::kPost) {
      const std::string_view type = request_.content_type.empty()
                                        ? std::string_view("application/octet-stream")
                                        : request_.content_type;
      head.set(http::field::content_type, boost::beast::string_view(type.data(), type.size()));
      if (request_.content_length) {
        head.content_length(*request_.content_length);
      } else {
        head.chunked(true);
      }
    }
    http::request_serializer<http::empty_body> serializer(head);
    co_await http::async_write_header(stream_, serializer, token);
    if (ec || timed_out_ || request_.verb != Verb::kPost) co_return;

    std::unique_ptr<char[]> chunk(new char[kUploadChunk]);
    for (;;) {
      Result<std::size_t> read = request_.body(std::span<char>(chunk.get(), kUploadChunk));
      if (StopRequested() || !read) {
        if (!read && !StopRequested()) {
          error_ = ExchangeError{ExchangeError::Stage::kBody, read.error()};
        } else {
          interrupted_ = true;
          Fail(Step::kSending, {});
        }
        // No last chunk, and a reset rather than a close: the device must see a failed upload.
        Reset();
        co_return;
      }
      const std::size_t got = *read;
      if (got == 0) break;
      if (request_.content_length) {
        co_await net::async_write(stream_, net::const_buffer(chunk.get(), got), token);
      } else {
        co_await net::async_write(stream_, http::make_chunk(net::const_buffer(chunk.get(), got)),
                                  token);
      }
      if (ec || timed_out_) co_return;
    }
    if (!request_.content_length)
      co_await net::async_write(stream_, http::make_chunk_last(), token);
  }

  // Ends the connection with a reset instead of an orderly close.
  void Reset() {
    error_code ignored;
    if (!stream_.socket().is_open()) return;
    stream_.socket().set_option(net::socket_base::linger(true, 0), ignored);
    stream_.socket().close(ignored);
  }

  const ExchangeRequest& request_;
  net::io_context ioc_{1};
  tcp::resolver resolver_{ioc_};
  boost::beast::tcp_stream stream_{ioc_};
  bool timed_out_ = false;
  bool interrupted_ = false;
  std::optional<ExchangeError> error_;
  RawReply reply_;
};

}  // namespace

tl::expected<RawReply, ExchangeError> RoundTrip(const ExchangeRequest& request) {
  return Exchange(request).Run();
}

}  // namespace kelvo::api
