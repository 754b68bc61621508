/*
 * Runs a scripted fake HTTP device on a loopback port, serving each connection from one io_context
 * thread. The constructor binds the acceptor and starts Listen; Listen starts one Serve coroutine
 * per connection. Serve parses the request head and picks a Reply through Match. It then
 * misbehaves, or reads the body into a BodyDigest (and a stored copy in kStore mode), records the
 * request and writes the reply. Test threads use the public methods, which share routes, the
 * default reply, the body mode and the recorded requests with the device thread under one mutex;
 * Record wakes WaitForRequests.
 */
#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "tests/testdevice/test_device.h"

#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kelvo::testing {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = net::ip::tcp;

// Size of the buffer each body read fills, so a large upload is never held whole in kDigest mode.
constexpr std::size_t kReadPiece = 256 * 1024;

// Folds only ASCII A–Z, which is enough for HTTP header names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool HasHeader(const std::vector<HeaderField>& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return true;
  }
  return false;
}

std::string JSONString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The reply's bytes as they go on the wire; a Content-Length and "Connection: close" are
// added unless the script sets them itself.
std::string Serialize(const Reply& reply) {
  // Only the status line and headers are built here; each caller appends the body, or part of it.
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reply.reason);
  for (const auto& [name, value] : reply.headers) out += fmt::format("{}: {}\r\n", name, value);
  // The length is always the full body, even when kStopMidBody or kStallMidBody later sends only
  // half of it.
  if (reply.content_length && !HasHeader(reply.headers, "Content-Length")) {
    out += fmt::format("Content-Length: {}\r\n", reply.body.size());
  }
  // Without Content-Length the client can only find the body's end when the connection closes, and
  // this header tells it so.
  if (!HasHeader(reply.headers, "Connection")) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

}  // namespace

Reply Reply::JSON(std::string body, int status) {
  Reply reply;
  reply.status = status;
  // The reason comes from the status, so a caller who sets status by hand afterwards must also set
  // reason.
  reply.reason = ReasonPhrase(status);
  reply.body = std::move(body);
  return reply;
}

Reply Reply::Errors(const std::vector<std::string>& texts, int status) {
  std::string body = "{\"errors\": [";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) body += ", ";
    body += JSONString(texts[i]);
  }
  return JSON(body + "]}", status);
}

Reply Reply::Raw(std::string body, int status, std::string content_type) {
  Reply reply = JSON(std::move(body), status);
  // Replaces all default headers with the one Content-Type, dropping the JSON one.
  reply.headers = {{"Content-Type", std::move(content_type)}};
  return reply;
}

Reply Reply::Misbehave(Misbehaviour misbehaviour, std::string body) {
  Reply reply = JSON(std::move(body));
  reply.misbehaviour = misbehaviour;
  return reply;
}

std::string ReasonPhrase(int status) {
  // The range check comes before the cast to the status enum; anything outside 0–999 is reported
  // as "Unknown".
  if (status < 0 || status > 999) return "Unknown";
  auto reason = http::obsolete_reason(static_cast<http::status>(status));
  if (reason == "<unknown-status>") return "Unknown";
  return std::string(reason);
}

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return testing::HasHeader(headers, name);
}

// With no "?", find returns npos and substr keeps the whole target.
std::string RecordedRequest::Path() const { return target.substr(0, target.find('?')); }

std::string RecordedRequest::Query() const {
  std::size_t mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

void BodyDigest::Mix(std::uint64_t word) {
  state_ ^= word;
  // The word is XORed in, the state is rotated left by 29 bits, then multiplied.
  state_ = (state_ << 29 | state_ >> 35) * 0xBF58476D1CE4E5B9ull;
}

void BodyDigest::Update(std::string_view bytes) {
  size_ += bytes.size();
  // Tops up bytes left over from the last call first, so that words form from the stream as a
  // whole and not from each piece. Example: 3 pending bytes and a 10-byte piece give 5 bytes to
  // fill a word, then 5 new bytes pending.
  while (pending_size_ > 0 && pending_size_ < 8 && !bytes.empty()) {
    pending_[pending_size_++] = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
  }
  if (pending_size_ == 8) {
    std::uint64_t word;
    // memcpy reads in host byte order, so digests compare only between runs on the same kind of
    // machine.
    std::memcpy(&word, pending_, 8);
    Mix(word);
    pending_size_ = 0;
  }
  while (bytes.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data(), 8);
    Mix(word);
    bytes.remove_prefix(8);
  }
  // Fewer than 8 bytes remain here, so pending_ cannot overflow.
  for (char c : bytes) pending_[pending_size_++] = static_cast<unsigned char>(c);
}

std::uint64_t BodyDigest::Value() const {
  // Finishes on a copy, so Update may still follow.
  BodyDigest copy = *this;
  std::uint64_t tail = 0;
  // The partial word is zero-padded, so the length is mixed in as well. Otherwise "" and "\0"
  // would both end with a zero tail and give the same value.
  std::memcpy(&tail, pending_, pending_size_);
  copy.Mix(tail);
  copy.Mix(size_);
  return copy.state_;
}

std::uint64_t BodyDigest::Of(std::string_view bytes) {
  BodyDigest digest;
  digest.Update(bytes);
  return digest.Value();
}

struct TestDevice::Impl {
  // The hint of 1 matches the single thread that runs the context.
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::ip::address address;
  int port = 0;
  std::thread thread;

  // Guards default_reply, routes, body_mode and requests, all of which the test thread and the
  // device thread both touch.
  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  Reply default_reply;
  std::vector<std::tuple<std::string, std::string, Reply>> routes;
  BodyMode body_mode = BodyMode::kStore;
  std::vector<RecordedRequest> requests;

  Reply Match(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    // Walks backwards, so the route added last wins. An empty method matches any method, and the
    // path must equal Path() byte for byte.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      const auto& [method, path, reply] = *it;
      if ((method.empty() || method == request.method) && path == request.Path()) return reply;
    }
    return default_reply;
  }

  void Record(RecordedRequest request) {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
    }
    // Notified after the lock is released, so that woken waiters do not block on it at once.
    recorded.notify_all();
  }

  net::awaitable<void> Listen() {
    for (;;) {
      error_code ec;
      tcp::socket socket =
          co_await acceptor.async_accept(net::redirect_error(net::use_awaitable, ec));
      // Accepting fails once the context stops, which ends the loop.
      if (ec) co_return;
      net::co_spawn(ioc, Serve(std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> Serve(tcp::socket socket) {
    error_code ec;
    auto token = net::redirect_error(net::use_awaitable, ec);
    boost::beast::flat_buffer buffer;
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(64 * 1024);
    // No body size cap, so uploads of any size are read.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    co_await http::async_read_header(socket, buffer, parser, token);
    if (ec) {
      // end_of_stream means the client closed before sending anything, which is not counted as a
      // request. Any other failure is recorded with only error set.
      if (ec != http::error::end_of_stream) {
        RecordedRequest malformed;
        malformed.error = ec.message();
        Record(std::move(malformed));
      }
      co_return;
    }

    RecordedRequest request;
    const auto& head = parser.get();
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    request.version = fmt::format("HTTP/{}.{}", head.version() / 10, head.version() % 10);
    for (const auto& field : head) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.chunked = parser.chunked();
    request.has_content_length = request.HasHeader("Content-Length");
    // The reply is chosen from the head alone, so the misbehaviours below can act before the body
    // is read.
    const Reply reply = Match(request);

    if (reply.misbehaviour == Misbehaviour::kStallReading) {
      Record(std::move(request));
      // Stays until the destructor stops the context, keeping the client's body unread.
      net::steady_timer forever(ioc, std::chrono::hours(24));
      co_await forever.async_wait(token);
      co_return;
    }
    if (reply.misbehaviour == Misbehaviour::kReplyEarly) {
      Record(std::move(request));
      co_await net::async_write(socket, net::buffer(Serialize(reply) + reply.body), token);
      socket.close(ec);
      co_return;
    }

    BodyDigest digest;
    // The mode is read once per connection; changing it mid-upload affects only later requests.
    bool store = BodyModeNow() == BodyMode::kStore;
    std::vector<char> piece(kReadPiece);
    while (!parser.is_done()) {
      parser.get().body().data = piece.data();
      parser.get().body().size = piece.size();
      co_await http::async_read(socket, buffer, parser, token);
      // need_buffer only means the piece filled up, so it is cleared and the loop hands the parser
      // the piece again.
      if (ec == http::error::need_buffer) ec = {};
      // The parser shrinks body().size by what it wrote. Example: 100 bytes read leaves 262044 of
      // 262144, so got is 100.
      std::size_t got = piece.size() - parser.get().body().size;
      digest.Update(std::string_view(piece.data(), got));
      if (store) request.body.append(piece.data(), got);
      if (ec) {
        request.error = ec.message();
        break;
      }
    }
    request.complete = parser.is_done();
    request.body_size = digest.size();
    request.body_digest = digest.Value();
    // Recording before anything is written means a client that has the reply can already see the
    // request in Requests().
    Record(std::move(request));
    // A body that ended early gets no reply; the socket closes when the coroutine ends.
    if (!parser.is_done()) co_return;

    switch (reply.misbehaviour) {
      case Misbehaviour::kCloseWithoutReply:
        // Example: the client receives zero bytes and then EOF.
        socket.shutdown(tcp::socket::shutdown_both, ec);
        co_return;
      case Misbehaviour::kNeverReply: {
        // Hold the line until the client gives up.
        char sink[512];
        while (!ec) co_await socket.async_read_some(net::buffer(sink), token);
        co_return;
      }
      case Misbehaviour::kStopMidBody: {
        // Example: "0123456789" sends "01234" under a Content-Length of 10.
        std::string half = reply.body.substr(0, reply.body.size() / 2);
        co_await net::async_write(socket, net::buffer(Serialize(reply) + half), token);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        co_return;
      }
      case Misbehaviour::kStallMidBody: {
        std::string half = reply.body.substr(0, reply.body.size() / 2);
        co_await net::async_write(socket, net::buffer(Serialize(reply) + half), token);
        char sink[512];
        while (!ec) co_await socket.async_read_some(net::buffer(sink), token);
        co_return;
      }
      default:
        break;
    }
    co_await net::async_write(socket, net::buffer(Serialize(reply) + reply.body), token);
    // Half-closing marks the end of a body sent without Content-Length, while the read loop below
    // still drains the client.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    // Wait for the client to close first, so that its last bytes never meet a reset.
    char sink[512];
    while (!ec) co_await socket.async_read_some(net::buffer(sink), token);
  }

  BodyMode BodyModeNow() {
    std::lock_guard lock(mutex);
    return body_mode;
  }
};

TestDevice::TestDevice(std::string_view address) : impl_(std::make_unique<Impl>()) {
  impl_->address = net::ip::make_address(std::string(address));
  if (!impl_->address.is_loopback()) {
    throw std::invalid_argument("the test device listens on loopback only");
  }
  tcp::endpoint loopback(impl_->address, 0);
  impl_->acceptor.open(loopback.protocol());
  impl_->acceptor.bind(loopback);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  net::co_spawn(impl_->ioc, impl_->Listen(), net::detached);
  // The thread holds a raw Impl pointer. This works because the destructor joins it before impl_
  // is freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

TestDevice::~TestDevice() {
  // Stopping abandons every pending coroutine, including stalled ones, so join returns promptly.
  impl_->ioc.stop();
  impl_->thread.join();
}

int TestDevice::port() const { return impl_->port; }

std::string TestDevice::host() const { return impl_->address.to_string(); }

std::string TestDevice::BaseURL() const {
  if (impl_->address.is_v6()) return fmt::format("http://[{}]:{}", host(), port());
  return fmt::format("http://{}:{}", host(), port());
}

void TestDevice::SetDefaultReply(Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->default_reply = std::move(reply);
}

void TestDevice::On(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.emplace_back(std::move(method), std::move(path), std::move(reply));
}

void TestDevice::SetBodyMode(BodyMode mode) {
  std::lock_guard lock(impl_->mutex);
  impl_->body_mode = mode;
}

std::vector<RecordedRequest> TestDevice::Requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so the caller may read it while the device keeps recording.
  return impl_->requests;
}

std::size_t TestDevice::RequestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

RecordedRequest TestDevice::LastRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.empty() ? RecordedRequest() : impl_->requests.back();
}

bool TestDevice::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // The predicate covers spurious wakeups. The count includes malformed requests and restarts from
  // zero after ClearRequests.
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

void TestDevice::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace kelvo::testing
