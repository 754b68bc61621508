#include "internal/api/decode.h"

#include <utility>

#include <fmt/format.h>

#include "internal/api/json_reader.h"

namespace kelvo::api {

std::string StatusText(int status_code, std::string_view reason) {
  if (reason.empty()) return std::to_string(status_code);
  return fmt::format("{} {}", status_code, reason);
}

Response DecodeResponse(int status_code, std::string_view status_text, std::string body) {
  Response response;
  response.StatusCode = status_code;
  response.RawBody = std::move(body);
  if (!response.RawBody.empty()) {
    if (std::optional<output::Map> data = ParseJSONObject(response.RawBody)) {
      auto errors = data->find("errors");
      if (errors != data->end() && errors->second.Is<output::List>()) {
        for (const output::Value& entry : errors->second.As<output::List>()) {
          if (const std::string* text = entry.Get<std::string>()) response.Errors.push_back(*text);
        }
        data->erase(errors);
      }
      response.Data = std::move(*data);
    }
  }
  if ((status_code < 200 || status_code > 299) && response.Errors.empty()) {
    response.Errors.push_back(fmt::format("HTTP {}: {}", status_code, status_text));
  }
  return response;
}

}  // namespace kelvo::api
