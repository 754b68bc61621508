#pragma once

// One HTTP exchange with the device: connect, send, read the whole reply, all within one
// deadline. Knows nothing of replies' meaning; the Client names and decodes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "internal/api/url.h"
#include "internal/util/result.h"

namespace kelvo::api {

enum class Verb { kGet, kPut, kPost };

struct ExchangeRequest {
  Verb verb = Verb::kGet;
  const RequestURL* url = nullptr;
  std::string_view password;  // X-Password when not empty
  // POST only, sent chunked: fills the buffer with the next bytes of the body, 0 at its end.
  // An error ends the exchange at once with the connection reset, so that the device never
  // takes what it got for a whole body.
  std::function<Result<std::size_t>(std::span<char>)> body;
  // POST only: the body's media type, and its size when known beforehand, which sends it with
  // a Content-Length instead of in chunks (the device reads some routes' bodies only so).
  std::string_view content_type = "application/octet-stream";
  std::optional<std::size_t> content_length;
  std::chrono::milliseconds timeout{30000};
};

struct RawReply {
  int status_code = 0;
  std::string reason;  // the reason phrase of the status line
  std::string body;
};

// Where an exchange broke off; the stage decides how the caller words the failure.
struct ExchangeError {
  enum class Stage {
    kCreate,    // the request could not be built; nothing was sent
    kSend,      // no reply arrived: connecting, sending or awaiting the status line
    kReadBody,  // the reply's head arrived but not its whole body
    kBody,      // the request body's source failed; the cause is its error as it is
  };
  Stage stage = Stage::kSend;
  std::string cause;
};

// A reply body longer than 16 MiB ends the exchange at the kReadBody stage. A stop request
// (internal/util/stop.h) ends it within a fraction of a second with the connection reset and
// the cause "interrupted".
tl::expected<RawReply, ExchangeError> RoundTrip(const ExchangeRequest& request);

}  // namespace kelvo::api
