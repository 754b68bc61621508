// Device replies: decoded as the client decodes every reply, then used as the commands use
// reply data (the JSON document, the display form, the drive list's bus numbers).
//
// Input: the status line after the protocol version ("404 Not Found"), a line end, the body.
// Where the body is a well-formed JSON object, the decoded reply must agree with nlohmann's
// own reading of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/api/decode.h"
#include "internal/api/drive_address.h"
#include "internal/api/json_reader.h"
#include "internal/output/json_writer.h"
#include "internal/output/value.h"

namespace {

using kelvo::output::List;
using kelvo::output::Map;
using kelvo::output::Value;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "response_fuzz: %s\n", what);
  std::abort();
}

// Levels of nesting, the document itself counting as one; without recursion, since the
// document may nest far deeper than the decoder takes.
std::size_t Depth(const nlohmann::json& doc) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> open = {{&doc, 1}};
  while (!open.empty()) {
    auto [node, depth] = open.back();
    open.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const auto& item : *node) open.emplace_back(&item, depth + 1);
  }
  return deepest;
}

// nlohmann's document as the decoder should have read it: every number a double.
Value FromJSON(const nlohmann::json& doc) {
  switch (doc.type()) {
    case nlohmann::json::value_t::boolean:
      return Value(doc.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(static_cast<double>(doc.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return Value(static_cast<double>(doc.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float:
      return Value(doc.get<double>());
    case nlohmann::json::value_t::string:
      return Value(doc.get<std::string>());
    case nlohmann::json::value_t::array: {
      List list;
      for (const auto& item : doc) list.push_back(FromJSON(item));
      return Value(std::move(list));
    }
    case nlohmann::json::value_t::object: {
      Map map;
      for (const auto& [key, item] : doc.items()) map[key] = FromJSON(item);
      return Value(std::move(map));
    }
    default:
      return Value();
  }
}

void CompareWithNlohmann(std::string_view body, const kelvo::api::Response& response) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return;  // refused on purpose; nlohmann skips it
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return;
  if (Depth(doc) > kelvo::api::kMaxReplyDepth) {
    Check(response.Data.empty(), "a reply nested too deeply was taken");
    return;
  }
  Value expected = FromJSON(doc);
  Map& map = expected.As<Map>();
  std::vector<std::string> errors;
  auto found = map.find("errors");
  if (found != map.end() && found->second.Is<List>()) {
    for (const Value& item : found->second.As<List>()) {
      if (const std::string* text = item.Get<std::string>()) errors.push_back(*text);
    }
    map.erase(found);
  }
  Check(Value(response.Data) == Value(map), "Data differs from nlohmann's reading");
  const bool synthetic = errors.empty() && (response.StatusCode < 200 || response.StatusCode > 299);
  if (!synthetic) Check(response.Errors == errors, "Errors differ from the reply's errors array");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t line_end = input.find('\n');
  std::string_view status_line = input.substr(0, line_end);
  std::string body(line_end == std::string_view::npos ? std::string_view()
                                                      : input.substr(line_end + 1));
  if (!status_line.empty() && status_line.back() == '\r') status_line.remove_suffix(1);

  // The HTTP parser hands over a three-digit code and the rest of the line as the reason.
  int code = 0;
  std::size_t digits = 0;
  while (digits < 3 && digits < status_line.size() && status_line[digits] >= '0' &&
         status_line[digits] <= '9') {
    code = code * 10 + (status_line[digits] - '0');
    ++digits;
  }
  std::string_view reason = status_line.substr(digits);
  if (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);

  const std::string status_text = kelvo::api::StatusText(code, reason);
  kelvo::api::Response response = kelvo::api::DecodeResponse(code, status_text, body);

  Check(response.StatusCode == code, "StatusCode changed");
  Check(response.RawBody == body, "RawBody differs from the body received");
  if (code < 200 || code > 299)
    Check(!response.Errors.empty(), "a failure status reads as success");
  // Any other web server on the port answers 200 too: only a JSON object counts as success.
  if (code >= 200 && code <= 299 && code != 204 && response.Errors.empty()) {
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    Check(first != std::string::npos && body[first] == '{', "a body that is no object succeeds");
  }
  Check(
      response.Data.find("errors") == response.Data.end() || !response.Data.at("errors").Is<List>(),
      "an errors array was left in Data");
  CompareWithNlohmann(body, response);

  // What the commands print: the JSON document of the data, or a line per key.
  const Value shown(response.Data);
  kelvo::Result<std::string> json = kelvo::output::EncodeJSON(shown);
  Check(json.has_value(), "reply data has no JSON form");
  Check(nlohmann::json::accept(*json), "the JSON document of reply data does not parse");
  for (const auto& [key, item] : response.Data) (void)kelvo::output::DisplayForm(item);

  // The drive commands look up a bus number in the drive list reply.
  for (std::uint64_t bus = 8; bus <= 11; ++bus) {
    if (std::optional<std::string> name = kelvo::api::DriveNameOnBus(response.Data, bus)) {
      Check(*name == "a" || *name == "b" || *name == "softiec", "a drive name no route takes");
    }
  }
  return 0;
}
