#pragma once

// A fake device HTTP service for tests: listens on loopback (ephemeral port) on its own
// thread, records every request as it arrived and answers from a per-test script.
//
//   kelvo::testing::TestDevice device;
//   device.On("PUT", "/v1/machine:reset", Reply::JSON(R"({"errors":[]})"));
//   device.On("GET", "/v1/info", Reply::Errors({"Forbidden."}, 403));
//   ... run the client against device.BaseURL() (or host() and port()) ...
//   EXPECT_EQ(device.LastRequest().target, "/v1/machine:reset");

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::testing {

using HeaderField = std::pair<std::string, std::string>;

// What the device does instead of (or while) answering.
enum class Misbehaviour {
  kNone,
  kCloseWithoutReply,  // reads the request, then closes without a byte
  kStopMidBody,        // announces the whole body, sends half of it, closes
  kStallMidBody,       // announces the whole body, sends half of it, then stays silent
  kNeverReply,         // reads the request and holds the connection open, silent
  kStallReading,       // reads only the request head, then neither reads nor answers
  kReplyEarly,         // answers right after the head, without reading the body, and closes
};

struct Reply {
  int status = 200;
  std::string reason = "OK";
  std::vector<HeaderField> headers = {{"Content-Type", "application/json"}};
  std::string body = R"({"errors":[]})";
  bool content_length = true;  // false: no Content-Length, the body ends when the link closes
  Misbehaviour misbehaviour = Misbehaviour::kNone;

  // A JSON reply; the reason phrase is the standard one for `status`.
  static Reply JSON(std::string body, int status = 200);
  // {"errors": [texts...]} with `status`.
  static Reply Errors(const std::vector<std::string>& texts, int status = 400);
  // Any other body (raw memory, an HTML page, nothing) with its content type.
  static Reply Raw(std::string body, int status = 200,
                   std::string content_type = "application/octet-stream");
  static Reply Misbehave(Misbehaviour misbehaviour, std::string body = R"({"errors":[]})");
};

// The standard reason phrase of a status code ("Not Found"); "Unknown" for codes without one.
std::string ReasonPhrase(int status);

struct RecordedRequest {
  std::string method;
  std::string target;                // the request target, byte for byte
  std::string version;               // "HTTP/1.1"
  std::vector<HeaderField> headers;  // in the order received, names as sent
  std::string body;                  // de-chunked; empty when the device only digests bodies
  std::uint64_t body_size = 0;       // bytes of body received, in either body mode
  std::uint64_t body_digest = 0;     // BodyDigest of the body, in either body mode
  bool chunked = false;              // Transfer-Encoding: chunked was used
  bool has_content_length = false;   // a Content-Length header was present
  bool complete = false;             // the whole body was read
  std::string error;                 // the parser's complaint about a malformed request

  // The first value of header `name` (case-insensitive), or "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  std::string Path() const;   // target up to "?"
  std::string Query() const;  // target after "?", or ""
};

// A fast 64-bit checksum of a byte stream that does not depend on how it is cut into pieces:
// tests digest what they sent and compare it with RecordedRequest::body_digest.
class BodyDigest {
 public:
  void Update(std::string_view bytes);
  std::uint64_t Value() const;
  std::uint64_t size() const { return size_; }
  static std::uint64_t Of(std::string_view bytes);

 private:
  void Mix(std::uint64_t word);
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
  std::uint64_t size_ = 0;
  unsigned char pending_[8] = {};
  std::size_t pending_size_ = 0;
};

enum class BodyMode {
  kStore,   // keep each body in RecordedRequest::body
  kDigest,  // only count and digest bodies (uploads of hundreds of MiB)
};

class TestDevice {
 public:
  // Listening once constructed, on a loopback address ("127.0.0.1", "::1"; anything else
  // throws std::invalid_argument) and an ephemeral port.
  explicit TestDevice(std::string_view address = "127.0.0.1");
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  std::string host() const;  // the address listened on, "127.0.0.1" or "::1"
  int port() const;
  std::string BaseURL() const;  // "http://127.0.0.1:<port>", "http://[::1]:<port>"

  // The reply to requests that no route matches; initially 200 {"errors":[]}.
  void SetDefaultReply(Reply reply);
  // The reply to `method` (empty: any method) on `path`, compared byte for byte with the
  // request target up to "?". The latest matching rule wins.
  void On(std::string method, std::string path, Reply reply);
  void SetBodyMode(BodyMode mode);

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  // The latest request; a default RecordedRequest (empty method) when none arrived.
  RecordedRequest LastRequest() const;
  // Waits until `count` requests were recorded; false when `timeout` passed first.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::testing
