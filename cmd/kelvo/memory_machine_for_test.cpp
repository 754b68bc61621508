/*
 * Answers a command test's HTTP requests from a 64 KiB memory image. RoundTrip records each
 * request, lets Apply answer it from a scripted reply or from memory, then runs the test's after
 * hook. The test can therefore react to what a command wrote before the command sees the reply.
 * PutLine and Lines convert between ASCII and screen codes, and Seen condenses the request log for
 * expectations.
 */
#include "cmd/kelvo/memory_machine_for_test.h"

#include <cctype>
#include <cstdlib>
#include <span>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

// Folds to upper case, then maps '@' through '_' to screen codes 0 to 31: 'a' becomes 'A' (0x41),
// then 1. Every other character keeps its value, which for digits, space and punctuation below '@'
// is already its screen code.
std::uint8_t ScreenCode(char c) {
  const auto u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= '@' && u <= '_') return static_cast<std::uint8_t>(u - '@');
  return u;
}

api::RawReply JSONReply(int status, std::string body) {
  return api::RawReply{status, std::string(kelvo::testing::ReasonPhrase(status)), std::move(body)};
}

}  // namespace

// Splits at each '&' and then at the first '=', so "x?a=1&b" gives a="1" and b="". A repeated key
// keeps its last value, and a target without '?' gives an empty map.
std::map<std::string, std::string> QueryOf(const std::string& target) {
  std::map<std::string, std::string> query;
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos) return query;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    const std::size_t eq = pair.find('=');
    query[std::string(pair.substr(0, eq))] =
        eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
  }
  return query;
}

MemoryMachine::MemoryMachine() {
  memory[0xDD00] = 0x97;  // bank 0
  memory[0xD011] = 0x1B;  // text, 25 rows, display on
  memory[0xD016] = 0xC8;  // 40 columns, no multicolour
  memory[0xD018] = 0x15;  // screen $0400, characters $1000
  memory[0xD020] = 0x0E;
  memory[0xD021] = 0x06;
  for (int i = 0; i < 1000; ++i) {
    memory[0x0400 + i] = 0x20;
    memory[0xD800 + i] = 0x0E;
  }
}

void MemoryMachine::PutLine(int row, std::string_view text, std::uint16_t screen) {
  for (std::size_t i = 0; i < 40; ++i) {
    memory[screen + row * 40 + i] = i < text.size() ? ScreenCode(text[i]) : 0x20;
  }
}

std::vector<std::string> MemoryMachine::Lines(std::uint16_t screen) const {
  std::vector<std::string> lines;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int column = 0; column < 40; ++column) {
      // The top bit is masked off, so a reversed character reads as its plain form. Codes 0 to 31
      // come back as '@' to '_', and 32 to 63 as themselves.
      const std::uint8_t code = memory[screen + row * 40 + column] & 0x7F;
      line += code < 0x20   ? static_cast<char>(code + '@')
              : code < 0x40 ? static_cast<char>(code)
                            : '#';
    }
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    if (line.find_last_not_of(' ') == std::string::npos) lines.back().clear();
  }
  return lines;
}

Strings MemoryMachine::Seen() const {
  Strings seen;
  std::size_t repeats = 0;
  for (const SentRequest& request : requests_) {
    const std::string line = request.method + " " + request.target;
    // Three identical requests in a row give "A", then "A (x2)", then "A (x3)". The repeats
    // counter covers only the current run and is reset by any other request.
    if (!seen.empty() && (seen.back() == line || seen.back().starts_with(line + " (x"))) {
      seen.back() = fmt::format("{} (x{})", line, ++repeats + 1);
      continue;
    }
    repeats = 0;
    seen.push_back(line);
  }
  return seen;
}

api::RawReply MemoryMachine::Apply(const SentRequest& sent) const {
  const std::string path = sent.target.substr(0, sent.target.find('?'));
  // A scripted reply for the method and path, with the query ignored, takes precedence over the
  // memory routes, so a test can make readmem or writemem fail.
  const auto scripted = replies.find(sent.method + " " + path);
  if (scripted != replies.end()) {
    return api::RawReply{scripted->second.status, scripted->second.reason, scripted->second.body};
  }
  std::map<std::string, std::string> query = QueryOf(sent.target);
  auto& self = const_cast<MemoryMachine&>(*this);
  const auto address =
      static_cast<std::size_t>(std::strtoul(query["address"].c_str(), nullptr, 16));
  if (path == "/v1/machine:readmem") {
    const std::size_t length = query.count("length") ? std::stoul(query["length"]) : 256;
    // Address $FF00 with length 256 ends exactly at the top of memory and is served; asking for
    // one more byte gets the 400 reply.
    if (address + length > memory.size())
      return JSONReply(400, R"({"errors":["Memory read exceeds location $FFFF"]})");
    return api::RawReply{200, "OK",
                         std::string(memory.begin() + address, memory.begin() + address + length)};
  }
  if (path == "/v1/machine:writemem") {
    std::string bytes = sent.body;
    if (sent.method == "PUT") {
      bytes.clear();
      const std::string& hex = query["data"];
      // PUT carries the bytes as hex pairs in the data query, so "A9FF" gives two bytes and an odd
      // last digit is dropped. Other methods write the body as it is.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
      }
    }
    for (std::size_t i = 0; i < bytes.size() && address + i < memory.size(); ++i) {
      self.memory[address + i] = static_cast<std::uint8_t>(bytes[i]);
    }
  }
  return JSONReply(200, R"({"errors":[]})");
}

tl::expected<api::RawReply, api::ExchangeError> MemoryMachine::RoundTrip(
    const api::ExchangeRequest& request) const {
  constexpr const char* kMethods[] = {"GET", "PUT", "POST"};
  SentRequest sent;
  sent.method = kMethods[static_cast<int>(request.verb)];
  sent.target = request.url->target;
  sent.timeout = request.timeout;
  if (request.body) {
    Result<std::string> body = DrainBody(request);
    if (!body)
      return tl::unexpected(api::ExchangeError{api::ExchangeError::Stage::kBody, body.error()});
    sent.body = std::move(*body);
    sent.has_body = true;
    sent.content_type = std::string(request.content_type);
  }
  // The request is recorded before Apply, so the hook and Requests() already see it, and the hook
  // runs only after memory has changed.
  requests_.push_back(sent);
  api::RawReply reply = Apply(sent);
  if (after) after(const_cast<MemoryMachine&>(*this), sent);
  return reply;
}

MachineCommandTest::MachineCommandTest() { UseDeviceLinks(machine_, nullptr); }

}  // namespace kelvo::app::testing
