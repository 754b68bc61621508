/*
 * Scripts the device's HTTP side for command tests and runs the command line against it. Rules
 * added with On or OnEach map a method and path to replies. RoundTrip records each request under a
 * mutex, then plays the next reply of the newest matching rule, or the default reply. CommandTest
 * links this device in for its lifetime and runs commands with output captured, and the free
 * functions build the expected JSON and text.
 */
#include "cmd/kelvo/harness_for_test.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/command_line.h"
#include "internal/output/capture_for_test.h"

namespace kelvo::app::testing {
namespace {

// kNone returns the scripted status, reason and body; the two connection failures become
// ExchangeErrors at their stage, and any other misbehaviour throws.
tl::expected<api::RawReply, api::ExchangeError> Played(const Reply& reply) {
  using Stage = api::ExchangeError::Stage;
  switch (reply.misbehaviour) {
    case Misbehaviour::kNone:
      return api::RawReply{reply.status, reply.reason, reply.body};
    case Misbehaviour::kCloseWithoutReply:
      return tl::unexpected(
          api::ExchangeError{Stage::kSend, "the connection closed before a reply arrived"});
    case Misbehaviour::kStopMidBody:
      return tl::unexpected(api::ExchangeError{
          Stage::kReadBody, "the connection closed before the whole body arrived"});
    default:
      throw std::invalid_argument("the scripted device plays no waits; use the test device");
  }
}

}  // namespace

// Reads the body source in chunks of at most 4096 bytes until it yields 0; a source error is
// passed on unchanged.
Result<std::string> DrainBody(const api::ExchangeRequest& request) {
  std::string body;
  char buffer[4096];
  for (;;) {
    Result<std::size_t> n = request.body(std::span<char>(buffer, sizeof buffer));
    if (!n) return tl::unexpected(n.error());
    if (*n == 0) return body;
    body.append(buffer, *n);
  }
}

void ScriptedDevice::On(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{std::move(method), std::move(path), {std::move(reply)}});
}

// Replies are played in turn, and the last one repeats once they run out.
void ScriptedDevice::OnEach(std::string method, std::string path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  rules_.push_back(Rule{std::move(method), std::move(path), std::move(replies)});
}

void ScriptedDevice::SetDefaultReply(Reply reply) {
  std::lock_guard lock(mutex_);
  default_reply_ = std::move(reply);
}

std::vector<SentRequest> ScriptedDevice::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedDevice::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

SentRequest ScriptedDevice::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? SentRequest{} : requests_.back();
}

void ScriptedDevice::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

Strings ScriptedDevice::Seen() const {
  Strings seen;
  for (const SentRequest& request : Requests())
    seen.push_back(request.method + " " + request.target);
  return seen;
}

tl::expected<api::RawReply, api::ExchangeError> ScriptedDevice::RoundTrip(
    const api::ExchangeRequest& request) const {
  // The verb's numeric value indexes this table, so its order has to match the verb enum.
  constexpr const char* kMethods[] = {"GET", "PUT", "POST"};
  SentRequest sent;
  sent.method = kMethods[static_cast<int>(request.verb)];
  sent.target = request.url->target;
  sent.password = std::string(request.password);
  sent.timeout = request.timeout;
  if (request.body) {
    // A failing body source resets the connection: the device records nothing.
    Result<std::string> body = DrainBody(request);
    if (!body) {
      return tl::unexpected(api::ExchangeError{api::ExchangeError::Stage::kBody, body.error()});
    }
    sent.body = std::move(*body);
    sent.has_body = true;
    sent.content_type = std::string(request.content_type);
  }
  // Rules match on the path without its query string; the full target stays in the record.
  const std::string path = sent.target.substr(0, sent.target.find('?'));
  // The lock is taken only after the body is drained, so a slow body source blocks no other
  // caller.
  std::lock_guard lock(mutex_);
  requests_.push_back(sent);
  // The newest rule is tried first, so a later On for the same method and path overrides an
  // earlier one.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if ((rule->method.empty() || rule->method == sent.method) && rule->path == path) {
      // The index stops at the last reply: with two replies the calls get 0, 1, 1, 1 while next
      // keeps counting.
      const std::size_t at = std::min(rule->next, rule->replies.size() - 1);
      ++rule->next;
      return Played(rule->replies[at]);
    }
  }
  return Played(default_reply_);
}

std::ostream& operator<<(std::ostream& os, const Ran& ran) {
  return os << "status " << ran.status << "\n--- stdout\n" << ran.out << "--- stderr\n" << ran.err;
}

nlohmann::json ParseOut(const Ran& ran) {
  // Parses without exceptions: bad output becomes a discarded value, and the failed expectation
  // prints the whole run.
  nlohmann::json doc = nlohmann::json::parse(ran.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << ran;
  return doc;
}

nlohmann::json StatusJSON(const std::string& message, bool success, const nlohmann::json& data) {
  nlohmann::json doc = {{"message", message}, {"success", success}};
  if (!data.is_null()) doc["data"] = data;
  return doc;
}

nlohmann::json FailureJSON(const std::string& message, const Strings& errors) {
  return {{"errors", errors}, {"message", message}, {"success", false}};
}

// FailureText("Boom", {"a"}) gives "✗ Error: Boom\n  - a\n".
std::string FailureText(const std::string& message, const Strings& details) {
  std::string text = "✗ Error: " + message + "\n";
  for (const std::string& detail : details) text += "  - " + detail + "\n";
  return text;
}

CommandTest::CommandTest() { UseDeviceLinks(device_, nullptr); }

CommandTest::~CommandTest() { UseDeviceLinks(nullptr, nullptr); }

Ran CommandTest::Run(std::vector<std::string> args) {
  // Host and port come first, ahead of the command's own words.
  args.insert(args.begin(), {"--host", kHost, "--port", std::to_string(kPort)});
  return RunBare(args);
}

Ran CommandTest::RunJSON(std::vector<std::string> args) {
  args.push_back("--json");
  return Run(std::move(args));
}

Ran CommandTest::RunBare(const std::vector<std::string>& args) {
  Ran ran;
  output::Captured captured = output::Capture([&] { ran.status = RunCommandLine(args); });
  ran.out = std::move(captured.out);
  ran.err = std::move(captured.err);
  return ran;
}

std::string CommandTest::URL(const std::string& target) {
  return fmt::format("http://{}:{}{}", kHost, kPort, target);
}

}  // namespace kelvo::app::testing
