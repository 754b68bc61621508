#pragma once

// A REST request as the service receives it and the reply it gives, free of any HTTP
// library: the server turns the bytes on the wire into a RestRequest and a RestReply back
// into bytes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/sim/device_error.h"
#include "internal/sim/firmware.h"

namespace kelvo::sim {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RestRequest {
  std::string method;  // "GET", "PUT", "POST", ...
  std::string target;  // "/v1/drives/a:mount?type=d64", as sent
  HeaderList headers;
  std::optional<std::string> body;  // absent when the request announced none

  // The first value of header `name` (case-insensitive), if present.
  std::optional<std::string_view> Header(std::string_view name) const;
};

struct RestReply {
  int status = 200;
  HeaderList headers;  // besides Content-Length and Connection, which the server adds
  std::string body;
  // A JSON reply's data, rendered into `body` by FinishReply.
  std::optional<nlohmann::ordered_json> json;
  bool bare = false;  // the web server's 404: status line and "Connection: close" only
  bool sized = true;  // false: no Content-Length, the body ends where the connection does
};

// A JSON reply: the keys of `data` in their order, then `errors`. Its body is rendered by
// FinishReply.
RestReply JSONReply(int status, nlohmann::ordered_json data = nlohmann::ordered_json::object(),
                    const std::vector<std::string>& errors = {});
// A refusal with `data` keys before the error.
RestReply ErrorReply(const DeviceError& error,
                     nlohmann::ordered_json data = nlohmann::ordered_json::object());
// What the built-in web server gives for anything that is no REST route: a bare 404.
RestReply NotFoundReply();

// Renders a JSON reply's body the way the device lays it out: "{ " and a line per key,
// "key" : value, two spaces of indent per level, lists on one line ("[ 1, 2 ]", "[  ]").
// Firmware 3.15 cuts every error message to 199 characters. Unlike the device, strings are
// escaped, so that every reply is valid JSON.
void FinishReply(RestReply& reply, const Firmware& firmware);
std::string RenderDeviceJSON(const nlohmann::ordered_json& value, int depth = 0);

// The reason phrase the device puts in its status line: the standard one for 200, 400, 403
// and 404, "Unknown" for every other status.
std::string_view ReasonPhrase(int status);

}  // namespace kelvo::sim
