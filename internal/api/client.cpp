#include "internal/api/client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "internal/api/decode.h"
#include "internal/api/links.h"
#include "internal/api/trace.h"
#include "internal/api/transport.h"
#include "internal/api/url.h"
#include "internal/platform/console.h"
#include "internal/util/escape.h"

namespace kelvo::api {
namespace {

constexpr std::string_view kVerbNames[] = {"GET", "PUT", "POST"};
// How the verb is named inside "HTTP request failed: ..." messages.
constexpr std::string_view kVerbWords[] = {"Get", "Put", "Post"};

// A body of known size goes with its Content-Length and `content_type`; any other in chunks.
struct BodyForm {
  std::string_view content_type = "application/octet-stream";
  std::optional<std::size_t> length;
};

// The device reads a request's line and headers into 2048 bytes and never answers a request
// whose head does not fit: such a request is refused here rather than left to time out.
constexpr std::size_t kMaxRequestHead = 2048;

// The bytes of the head the transport writes for the request.
std::size_t HeadSize(Verb verb, const RequestURL& url, std::string_view password,
                     const BodyForm& form) {
  std::size_t size = kVerbNames[static_cast<int>(verb)].size() + 1 + url.target.size() +
                     std::string_view(" HTTP/1.1\r\n").size();
  size += std::string_view("Host: \r\n").size() + url.authority.size();
  if (!password.empty()) size += std::string_view("X-Password: \r\n").size() + password.size();
  if (verb == Verb::kPost) {
    size += std::string_view("Content-Type: \r\n").size() + form.content_type.size();
    size += form.length ? fmt::format("Content-Length: {}\r\n", *form.length).size()
                        : std::string_view("Transfer-Encoding: chunked\r\n").size();
  }
  return size + 2;
}

Result<Response> Send(const Client& client, Verb verb, std::string_view route, const Query& query,
                      BodySource body, BodyForm form = {}) {
  Result<RequestURL> url = FormURL(client.BaseURL, route, query);
  if (!url) return Wrap("invalid URL", url.error());
  const int verb_index = static_cast<int>(verb);
  // What the trace and the errors show: a secret being set stays out of them.
  Result<RequestURL> shown_url = FormURL(client.BaseURL, route, TracedQuery(route, query));
  const std::string shown = shown_url ? shown_url->text : url->text;
  if (client.Verbose) TraceLine(fmt::format("→ {} {}", kVerbNames[verb_index], shown));
  if (const std::size_t head = HeadSize(verb, *url, client.Password, form);
      head > kMaxRequestHead) {
    return Fail(fmt::format(
        "the request is too long for the device: {} bytes of request line and headers, and it "
        "reads at most {} (nothing was sent)",
        head, kMaxRequestHead));
  }

  ExchangeRequest request;
  request.verb = verb;
  request.url = &*url;
  request.password = client.Password;
  request.body = std::move(body);
  request.content_type = form.content_type;
  request.content_length = form.length;
  request.timeout = client.Timeout;
  const HTTPTransport& transport = client.Transport ? *client.Transport : NetworkTransport();
  auto reply = transport.RoundTrip(request);
  if (!reply) {
    const ExchangeError& error = reply.error();
    switch (error.stage) {
      case ExchangeError::Stage::kCreate:
        return Wrap("failed to create request", error.cause);
      case ExchangeError::Stage::kBody:
        return Fail(error.cause);
      case ExchangeError::Stage::kSend:
        return Wrap("HTTP request failed", fmt::format("{} {}: {}", kVerbWords[verb_index],
                                                       QuoteText(shown), error.cause));
      case ExchangeError::Stage::kReadBody:
      default:
        return Wrap("failed to read response body", error.cause);
    }
  }

  std::string status_text = StatusText(reply->status_code, reply->reason);
  if (client.Verbose) {
    // The status text begins with the code already.
    TraceLine(fmt::format("← {}", status_text));
    if (!reply->body.empty()) TraceLine("  Response: " + TracedBody(reply->body));
  }
  // Only the memory read and the menu's screen answer with bytes of their own.
  const BodyKind kind =
      route == endpoints::kMachineReadMem.route || route == endpoints::kMachineMenuScreen.route
          ? BodyKind::kBytes
          : BodyKind::kJSON;
  return DecodeResponse(reply->status_code, status_text, std::move(reply->body), kind);
}

}  // namespace

void TraceLine(std::string_view line) {
  // The line carries the device's own bytes (a memory read, an FTP reply's text): shown raw,
  // they could drive the terminal. Line breaks stay, as in a multi-line reply.
  std::string text = EscapeControls(line, /*keep_lines=*/true);
  text += '\n';
  // What stands in standard output's buffer goes first, so that a terminal shows both in order.
  std::fflush(stdout);
  platform::WriteStream(stderr, text);
}

Client NewClient(const ClientOptions& options) {
  Client client;
  client.BaseURL = fmt::format("http://{}:{}", options.Host, options.Port);
  std::string_view host = options.Host;
  // An IPv6 address stands in brackets in a URL only.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  client.FTPHost = std::string(host);
  client.FTPPort = options.FTPPort;
  client.Verbose = options.Verbose;
  client.Password = options.Password;
  client.Timeout = options.Timeout;
  return client;
}

Client NewClient(std::string_view host, std::int64_t port, bool verbose, std::string password) {
  ClientOptions options;
  options.Host = std::string(host);
  options.Port = port;
  options.Password = std::move(password);
  options.Verbose = verbose;
  return NewClient(options);
}

Result<Response> Client::Get(std::string_view route, const Query& query) const {
  return Send(*this, Verb::kGet, route, query, {});
}

Result<Response> Client::Put(std::string_view route, const Query& query) const {
  return Send(*this, Verb::kPut, route, query, {});
}

Result<Response> Client::Post(std::string_view route, std::istream& body,
                              const Query& query) const {
  if (!body) return Fail("failed to create request: the body stream is not readable");
  return Send(*this, Verb::kPost, route, query,
              [&body](std::span<char> buffer) -> Result<std::size_t> {
                if (!body) return std::size_t{0};
                body.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                if (body.bad()) return Fail("reading the request body failed");
                return static_cast<std::size_t>(body.gcount());
              });
}

Result<Response> Client::PostBody(std::string_view route, BodySource body,
                                  const Query& query) const {
  return Send(*this, Verb::kPost, route, query, std::move(body));
}

Result<Response> Client::PostJSON(std::string_view route, std::string json,
                                  const Query& query) const {
  const std::size_t size = json.size();
  std::size_t sent = 0;
  return Send(
      *this, Verb::kPost, route, query,
      [json = std::move(json), sent](std::span<char> buffer) mutable -> Result<std::size_t> {
        const std::size_t n = std::min(buffer.size(), json.size() - sent);
        std::memcpy(buffer.data(), json.data() + sent, n);
        sent += n;
        return n;
      },
      BodyForm{"application/json", size});
}

}  // namespace kelvo::api
