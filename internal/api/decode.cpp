#include "internal/api/decode.h"

#include <utility>

#include <fmt/format.h>

#include "internal/api/json_reader.h"

namespace kelvo::api {
namespace {

// How many bytes of an unexpected body an error shows.
constexpr std::size_t kShownBytes = 40;

// The errors of a JSON object reply: its `errors` texts (elements that are no text skipped);
// the list leaves the map.
void TakeErrors(Map& data, std::vector<std::string>& errors) {
  auto found = data.find("errors");
  if (found == data.end() || !found->second.Is<List>()) return;
  for (const Value& entry : found->second.As<List>()) {
    if (const std::string* text = entry.Get<std::string>()) errors.push_back(*text);
  }
  data.erase(found);
}

}  // namespace

std::string StatusText(int status_code, std::string_view reason) {
  if (reason.empty()) return std::to_string(status_code);
  return fmt::format("{} {}", status_code, reason);
}

std::string ShowBytes(std::string_view body) {
  std::string shown = "\"";
  for (unsigned char c : body.substr(0, kShownBytes)) {
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      shown += fmt::format("\\x{:02x}", c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  shown += body.size() > kShownBytes ? "\"..." : "\"";
  return shown;
}

Response DecodeResponse(int status_code, std::string_view status_text, std::string body,
                        BodyKind kind) {
  Response response;
  response.StatusCode = status_code;
  response.RawBody = std::move(body);
  const bool success = status_code >= 200 && status_code <= 299;
  if (!response.RawBody.empty()) {
    Result<Map> data = ReadJSONObject(response.RawBody);
    if (data) {
      TakeErrors(*data, response.Errors);
      response.Data = std::move(*data);
    } else if (success && kind == BodyKind::kJSON) {
      // Another web server on the device's port answers too; its pages are no success.
      response.Errors.push_back(
          fmt::format("the reply {}: {}", data.error(), ShowBytes(response.RawBody)));
    }
  } else if (success && kind == BodyKind::kJSON && status_code != 204) {
    response.Errors.push_back("the reply is empty where a JSON object was expected");
  }
  if (!success && response.Errors.empty()) {
    response.Errors.push_back(fmt::format("HTTP {}: {}", status_code, status_text));
  }
  return response;
}

}  // namespace kelvo::api
