// kelvo-sim's reading of an HTTP request: the head, the body's framing, a chunked body fed
// in two pieces split where the input says, and the attachment a body carries.
//
// Input: one byte saying where to split the body, then the request's bytes.
// The head never yields more than its 20 header lines, a decoded body is never longer than
// the bytes it came in, and the split never changes what a chunked body decodes to.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "internal/sim/rest_wire.h"
#include "internal/sim/upload_body.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "rest_request_fuzz: %s\n", what);
  std::abort();
}

struct Decoded {
  kelvo::sim::ChunkedDecoder::State state;
  std::string body;
};

Decoded DecodeInPieces(std::string_view bytes, std::size_t split) {
  kelvo::sim::ChunkedDecoder decoder;
  Decoded decoded{kelvo::sim::ChunkedDecoder::State::kMore, {}};
  decoded.state = decoder.Feed(bytes.substr(0, split), decoded.body);
  if (decoded.state == kelvo::sim::ChunkedDecoder::State::kMore) {
    decoded.state = decoder.Feed(bytes.substr(split), decoded.body);
  }
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split_hint = data[0];
  const std::string_view request(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t head_end = request.find("\r\n\r\n");
  const std::string_view head = request.substr(0, head_end);
  const std::string_view body =
      head_end == std::string_view::npos ? std::string_view() : request.substr(head_end + 4);

  std::optional<kelvo::sim::RequestHead> parsed = kelvo::sim::ParseRequestHead(head);
  if (!parsed) return 0;
  Check(parsed->headers.size() <= kelvo::sim::kMaxHeaderLines, "more header lines than counted");
  Check(parsed->method == "GET" || parsed->method == "POST" || parsed->method == "PUT" ||
            parsed->method == "DELETE",
        "a verb the server does not serve");
  kelvo::sim::FramingOf(*parsed);

  const Decoded whole = DecodeInPieces(body, body.size());
  const Decoded pieces = DecodeInPieces(body, split_hint % (body.size() + 1));
  Check(whole.body.size() <= body.size(), "a chunked body grew");
  Check(whole.state == pieces.state, "the split changed the outcome");
  if (whole.state == kelvo::sim::ChunkedDecoder::State::kDone) {
    Check(whole.body == pieces.body, "the split changed the body");
  }

  std::string content_type;
  for (const auto& [name, value] : parsed->headers) {
    if (name == "Content-Type") content_type = value;
  }
  kelvo::Result<kelvo::sim::Upload> upload =
      kelvo::sim::DecodeUpload(content_type, std::string(body));
  if (upload) Check(upload->bytes.size() <= body.size(), "an attachment grew");
  return 0;
}
