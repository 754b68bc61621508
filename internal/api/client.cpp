#include "internal/api/client.h"

#include <cstdio>

#include <fmt/format.h>

#include "internal/api/decode.h"
#include "internal/api/transport.h"
#include "internal/api/url.h"

namespace kelvo::api {
namespace {

constexpr std::string_view kVerbNames[] = {"GET", "PUT", "POST"};
// How the verb is named inside "HTTP request failed: ..." messages.
constexpr std::string_view kVerbWords[] = {"Get", "Put", "Post"};

// The trace goes to standard error, so that standard output carries only the command's own
// output (one JSON document with --json); what stands in standard output's buffer goes first.
void Trace(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

Result<Response> Send(const Client& client, Verb verb, std::string_view route, const Query& query,
                      std::istream* body) {
  Result<RequestURL> url = FormURL(client.BaseURL, route, query);
  if (!url) return Wrap("invalid URL", url.error());
  const int verb_index = static_cast<int>(verb);
  if (client.Verbose) Trace(fmt::format("→ {} {}\n", kVerbNames[verb_index], url->text));

  ExchangeRequest request;
  request.verb = verb;
  request.url = &*url;
  request.password = client.Password;
  request.body = body;
  request.timeout = client.Timeout;
  auto reply = RoundTrip(request);
  if (!reply) {
    const ExchangeError& error = reply.error();
    switch (error.stage) {
      case ExchangeError::Stage::kCreate:
        return Wrap("failed to create request", error.cause);
      case ExchangeError::Stage::kSend:
        return Wrap("HTTP request failed", fmt::format("{} {}: {}", kVerbWords[verb_index],
                                                       QuoteText(url->text), error.cause));
      case ExchangeError::Stage::kReadBody:
      default:
        return Wrap("failed to read response body", error.cause);
    }
  }

  std::string status_text = StatusText(reply->status_code, reply->reason);
  if (client.Verbose) {
    Trace(fmt::format("← {} {}\n", reply->status_code, status_text));
    if (!reply->body.empty()) {
      Trace("  Response: ");
      Trace(reply->body);
      Trace("\n");
    }
  }
  return DecodeResponse(reply->status_code, status_text, std::move(reply->body));
}

}  // namespace

Client NewClient(std::string_view host, std::int64_t port, bool verbose, std::string password) {
  Client client;
  client.BaseURL = fmt::format("http://{}:{}", host, port);
  client.Verbose = verbose;
  client.Password = std::move(password);
  return client;
}

Result<Response> Client::Get(std::string_view route, const Query& query) const {
  return Send(*this, Verb::kGet, route, query, nullptr);
}

Result<Response> Client::Put(std::string_view route, const Query& query) const {
  return Send(*this, Verb::kPut, route, query, nullptr);
}

Result<Response> Client::Post(std::string_view route, std::istream& body,
                              const Query& query) const {
  return Send(*this, Verb::kPost, route, query, &body);
}

}  // namespace kelvo::api
