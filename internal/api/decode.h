#pragma once

// Turning a device reply into a Response. Pure: no I/O, usable on any bytes.

#include <string>
#include <string_view>

#include "internal/api/response.h"

namespace kelvo::api {

// What a successful reply carries: every route answers with a JSON object but the memory read
// and the menu's screen, whose bytes come back as they are.
enum class BodyKind { kJSON, kBytes };

// The status line after the protocol version: "404 Not Found", or "404" without a reason.
std::string StatusText(int status_code, std::string_view reason);

// The first bytes of `body` in quotes, with quotes, backslashes, control and non-ASCII bytes
// escaped, and "..." after the quotes when there is more.
std::string ShowBytes(std::string_view body);

// Decodes one reply. A JSON object body gives the texts of its `errors` array (elements
// that are no text skipped) in Errors and every other key in Data; any other body only
// RawBody. A 2xx reply of kind kJSON whose body is empty or no JSON object (another server's
// page, text cut short, nesting beyond the limit) gets an error naming what came back. A status
// outside 200-299 without device errors adds "HTTP <code>: <status_text>", whatever the body,
// so that a bare 404 page is never taken for success.
Response DecodeResponse(int status_code, std::string_view status_text, std::string body,
                        BodyKind kind = BodyKind::kJSON);

}  // namespace kelvo::api
