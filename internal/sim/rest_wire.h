#pragma once

// The bytes of an HTTP request as the device's web server reads them: a head of at most
// 2048 bytes, whose verb is matched by its first letters, of whose header lines only the
// first 20 count, and a body read for POST only, sized by Content-Length or sent chunked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/sim/rest_message.h"

namespace kelvo::sim {

// The request line, header lines and blank line must fit in this; a longer head is dropped.
inline constexpr std::size_t kMaxRequestHead = 2048;
inline constexpr std::size_t kMaxHeaderLines = 20;

struct RequestHead {
  std::string method;  // GET, POST, PUT or DELETE; every other verb is served as GET
  std::string target;
  HeaderList headers;
};

// `head` holds everything before the blank line. Nothing for a head without a request line.
std::optional<RequestHead> ParseRequestHead(std::string_view head);

// How the body of a POST is framed.
struct BodyFraming {
  // kInvalid: a Content-Length that is no length, or two different ones.
  enum class Kind { kNone, kLength, kChunked, kInvalid };
  Kind kind = Kind::kNone;
  std::uint64_t length = 0;  // for kLength; a length past 64 bits is the largest they hold
};
BodyFraming FramingOf(const RequestHead& head);

// A chunked body, decoded piece by piece as it arrives.
class ChunkedDecoder {
 public:
  enum class State { kMore, kDone, kBad };

  // Takes the next bytes received and appends the data they carry to `out`. Bytes after the
  // end of the body are ignored.
  State Feed(std::string_view input, std::string& out);

 private:
  enum class Step { kSize, kData, kDataEnd, kTrailer };
  Step step_ = Step::kSize;
  std::string line_;  // a size or trailer line being collected
  std::uint64_t left_ = 0;
  bool done_ = false;
};

}  // namespace kelvo::sim
