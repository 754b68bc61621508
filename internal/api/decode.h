#pragma once

// Turning a device reply into a Response. Pure: no I/O, usable on any bytes.

#include <string>
#include <string_view>

#include "internal/api/response.h"

namespace kelvo::api {

// The status line after the protocol version: "404 Not Found", or "404" without a reason.
std::string StatusText(int status_code, std::string_view reason);

// Decodes one reply. A JSON object body gives the texts of its `errors` array (elements
// that are no text skipped) in Errors and every other key in Data; any other body only
// RawBody. A status outside 200-299 without device errors adds "HTTP <code>: <status_text>",
// whatever the body, so that a bare 404 page is never taken for success.
Response DecodeResponse(int status_code, std::string_view status_text, std::string body);

}  // namespace kelvo::api
