/*
 * Tests the client's HTTP transport against a TestDevice that records every request it receives.
 * The tests check what goes on the wire (method, target encoding, headers, chunked or
 * Content-Length bodies, the password) and how replies become a Response. They also cover the 16
 * MiB reply limit, the --verbose trace on standard error, and the exact wording of each failure:
 * bad URLs, a refused connection, misbehaving devices and timeouts. PatternBuf produces large,
 * reproducible bodies without holding them in memory, and the fixture gives each test a fresh
 * device and a client pointed at it.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <streambuf>

#include "internal/api/client.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::api {
namespace {

using kelvo::testing::BodyDigest;
using kelvo::testing::BodyMode;
using kelvo::testing::Misbehaviour;
using kelvo::testing::RecordedRequest;
using kelvo::testing::Reply;
using kelvo::testing::TestDevice;

// `size` bytes of a fixed pattern, made as they are read, so that large uploads cost no memory.
class PatternBuf : public std::streambuf {
 public:
  // `left_` counts the bytes still to be made and `made_` the bytes already handed out.
  explicit PatternBuf(std::uint64_t size) : left_(size) {}
  // Builds the whole pattern as a string, for sizes small enough to compare byte by byte; two
  // calls with the same size give identical strings.
  static std::string Bytes(std::uint64_t size) {
    PatternBuf buf(size);
    std::istream in(&buf);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 protected:
  // Each byte depends only on its position in the stream, (position * 131) % 251; position 2, for
  // example, gives 262 % 251 = 11. Any two PatternBufs of the same size therefore produce the same
  // bytes, whatever sizes the reader asks for.
  int_type underflow() override {
    if (left_ == 0) return traits_type::eof();
    // The last piece is shorter; for a size of 262144 the pieces are 100003, 100003 and 62138
    // bytes.
    std::size_t n = left_ < sizeof(piece_) ? static_cast<std::size_t>(left_) : sizeof(piece_);
    for (std::size_t i = 0; i < n; ++i) piece_[i] = static_cast<char>((made_ + i) * 131 % 251);
    made_ += n;
    left_ -= n;
    // The new piece becomes the get area, and the first byte is returned without being consumed,
    // as underflow requires.
    setg(piece_, piece_, piece_ + n);
    return traits_type::to_int_type(piece_[0]);
  }

 private:
  std::uint64_t left_;
  std::uint64_t made_ = 0;
  char piece_[100003];  // odd, so that reads and chunks never line up
};

// A set ignores the order of the headers and whether one is repeated, so tests compare only which
// headers were sent.
std::set<std::string> HeaderNames(const RecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) names.insert(name);
  return names;
}

class TransportTest : public ::testing::Test {
 protected:
  // Every test gets a 20-second deadline; ReportsMisbehavingDevices lowers it to 300 ms so that
  // its stalls end quickly.
  TransportTest() : client_(NewClient(device_.host(), device_.port(), false)) {
    client_.Timeout = std::chrono::seconds(20);
  }

  // The full URL of `route` on the test device, as the trace and the error messages show it.
  std::string url(std::string_view route) const { return device_.BaseURL() + std::string(route); }

  TestDevice device_;
  Client client_;
};

// The cases show that query parameters are sorted by name and percent-encoded, that a query
// already in the route is kept ahead of added ones, that a fragment is dropped, that spaces and
// UTF-8 bytes are escaped, and that ".." and "*" are sent as they are.
TEST_F(TransportTest, SendsGetAndPutWithoutBodyOrOwnHeaders) {
  struct Case {
    bool put;
    std::string route;
    Query query;
    std::string target;
  };
  for (const Case& c : {
           Case{false, "/v1/version", {}, "/v1/version"},
           Case{true,
                "/v1/drives/8:mount",
                {{"mode", "readonly"}, {"image", "/usb0/games.d64"}},
                "/v1/drives/8:mount?image=%2Fusb0%2Fgames.d64&mode=readonly"},
           Case{false,
                "/v1/files//usb0/a b/../*.d64?x=1#frag:info",
                {{"y", "2"}},
                "/v1/files//usb0/a%20b/../*.d64?x=1&y=2"},
           Case{true,
                "/v1/files//usb0/\xC3\xA4.d64:create_d81",
                {},
                "/v1/files//usb0/%C3%A4.d64:create_d81"},
       }) {
    Result<Response> response =
        c.put ? client_.Put(c.route, c.query) : client_.Get(c.route, c.query);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->StatusCode, 200);
    EXPECT_TRUE(response->Errors.empty());
    RecordedRequest request = device_.LastRequest();
    EXPECT_EQ(request.method, c.put ? "PUT" : "GET");
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.version, "HTTP/1.1");
    // Only Host is sent on a GET or PUT: no User-Agent, Accept or other header of the client's
    // own.
    EXPECT_EQ(HeaderNames(request), std::set<std::string>{"Host"}) << c.route;
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(device_.port()));
    EXPECT_EQ(request.body_size, 0u);
  }
  // Four cases give exactly four requests, so nothing was retried or sent twice.
  EXPECT_EQ(device_.RequestCount(), 4u);
}

// A host name is resolved before connecting, and the Host header keeps the name rather than the
// address.
TEST_F(TransportTest, ResolvesHostNamesWhenSending) {
  Client by_name = NewClient("localhost", device_.port(), false);
  Result<Response> response = by_name.Get("/v1/version");
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(device_.LastRequest().Header("Host"), "localhost:" + std::to_string(device_.port()));
}

// Skipped where no device can listen on the IPv6 loopback; the brackets of the host are kept in
// the Host header.
TEST_F(TransportTest, ReachesAnIPv6Device) {
  std::unique_ptr<TestDevice> v6;
  try {
    v6 = std::make_unique<TestDevice>("::1");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
  }
  Client client = NewClient("[::1]", v6->port(), false);
  Result<Response> response = client.Put("/v1/machine:reset");
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(v6->LastRequest().target, "/v1/machine:reset");
  EXPECT_EQ(v6->LastRequest().Header("Host"), "[::1]:" + std::to_string(v6->port()));
}

TEST_F(TransportTest, StreamsUploadsChunked) {
  device_.On("POST", "/v1/runners:sidplay", Reply::JSON(R"({"errors": []})"));
  // A size of 0 sends only the last chunk; 262144 is exactly one 256 KiB upload piece; 1234567
  // spans several pieces and ends with a partial one.
  for (std::uint64_t size : {0ull, 1ull, 262144ull, 1234567ull}) {
    std::istringstream body(PatternBuf::Bytes(size));
    Result<Response> response = client_.Post("/v1/runners:sidplay", body, {{"songnr", "2"}});
    ASSERT_TRUE(response) << response.error();
    EXPECT_TRUE(response->Errors.empty());
    RecordedRequest request = device_.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/runners:sidplay?songnr=2");
    // A stream body of unknown length goes chunked and has no Content-Length; its media type
    // defaults to application/octet-stream.
    EXPECT_TRUE(request.chunked);
    EXPECT_FALSE(request.has_content_length);
    EXPECT_TRUE(request.complete);
    EXPECT_EQ(HeaderNames(request),
              (std::set<std::string>{"Host", "Content-Type", "Transfer-Encoding"}));
    EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.body, PatternBuf::Bytes(size)) << size;
  }
}

// The keyboard input route reads a JSON body with its length, not in chunks.
TEST_F(TransportTest, PostsJSONWithItsLength) {
  device_.On("POST", "/v1/machine:input", Reply::JSON(R"({"errors": []})"));
  for (std::size_t size : {2ul, 4096ul, 70000ul}) {
    // The padding makes the document exactly `size` bytes, so the expected Content-Length is that
    // size.
    const std::string json = "[" + std::string(size - 2, ' ') + "]";
    Result<Response> response = client_.PostJSON("/v1/machine:input", json);
    ASSERT_TRUE(response) << response.error();
    RecordedRequest request = device_.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_FALSE(request.chunked);
    EXPECT_TRUE(request.has_content_length);
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(size));
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_TRUE(request.complete);
    EXPECT_EQ(request.body, json);
  }
}

TEST_F(TransportTest, StreamsLargeUploadsWhole) {
  // In digest mode the device keeps only the size and digest of a body, which keeps a 40 MiB
  // upload from being held in memory.
  device_.SetBodyMode(BodyMode::kDigest);
  // This is well past the 16 MiB reply limit, which uploads do not have; the extra 17 bytes leave
  // a final piece of 17 bytes after whole 256 KiB pieces.
  const std::uint64_t size = 40ull * 1024 * 1024 + 17;
  PatternBuf pattern(size);
  std::istream body(&pattern);
  Result<Response> response = client_.Post("/v1/drives/a:mount", body);
  ASSERT_TRUE(response) << response.error();

  BodyDigest expected;
  PatternBuf again(size);
  std::istream in(&again);
  std::vector<char> piece(1 << 20);
  // The last read falls short and sets failbit, but gcount is still above zero, so that tail is
  // digested too; the loop ends when a read yields nothing.
  while (in.read(piece.data(), piece.size()) || in.gcount() > 0) {
    expected.Update(std::string_view(piece.data(), in.gcount()));
  }
  RecordedRequest request = device_.LastRequest();
  EXPECT_EQ(request.target, "/v1/drives/a:mount");
  EXPECT_EQ(request.body_size, size);
  EXPECT_EQ(request.body_digest, expected.Value());
  EXPECT_TRUE(request.body.empty());
}

// A stream that is already failed is refused before any connection is made, so the device sees no
// request.
TEST_F(TransportTest, RefusesAnUnreadableBodyBeforeSending) {
  std::istringstream body("data");
  body.setstate(std::ios::failbit);
  Result<Response> response = client_.Post("/v1/runners:run_prg", body);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "failed to create request: the body stream is not readable");
  EXPECT_EQ(device_.RequestCount(), 0u);
}

// The password goes out as X-Password on GET and on POST alike; once it is cleared, the header is
// left out entirely.
TEST_F(TransportTest, SendsThePasswordOnlyWhenSet) {
  client_.Password = "s3cret pass";
  std::istringstream body("x");
  ASSERT_TRUE(client_.Get("/v1/info"));
  EXPECT_EQ(device_.LastRequest().Header("X-Password"), "s3cret pass");
  ASSERT_TRUE(client_.Post("/v1/runners:run_prg", body));
  EXPECT_EQ(device_.LastRequest().Header("X-Password"), "s3cret pass");

  client_.Password.clear();
  ASSERT_TRUE(client_.Put("/v1/machine:reset"));
  EXPECT_FALSE(device_.LastRequest().HasHeader("X-Password"));
}

// These replies cover the decoding cases: JSON members other than "errors" become Data; a non-JSON
// 404 gets an error made from its status and reason phrase; a device's own errors are taken as
// given; an empty body with an unusual reason phrase uses that phrase; and binary bytes stay in
// RawBody with no Data.
TEST_F(TransportTest, DecodesTheReply) {
  device_.On("GET", "/v1/info", Reply::JSON(R"({"product": "C64 Ultimate", "errors": []})"));
  device_.On("GET", "/v1/nothing", Reply::Raw("<html>404</html>", 404, "text/html"));
  Reply locked = Reply::Errors({"Forbidden."}, 403);
  device_.On("PUT", "/v1/machine:reset", locked);
  Reply unknown = Reply::JSON("");
  unknown.status = 423;
  unknown.reason = "Unknown";
  device_.On("PUT", "/v1/drives/a:on", unknown);
  std::string memory("\x00\x01\xFF\x7F", 4);
  device_.On("GET", "/v1/machine:readmem", Reply::Raw(memory));

  Result<Response> info = client_.Get("/v1/info");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->Data, (Map{{"product", "C64 Ultimate"}}));
  EXPECT_TRUE(info->Errors.empty());

  Result<Response> missing = client_.Get("/v1/nothing");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing->StatusCode, 404);
  EXPECT_EQ(missing->Errors, std::vector<std::string>{"HTTP 404: 404 Not Found"});
  EXPECT_EQ(missing->RawBody, "<html>404</html>");

  Result<Response> forbidden = client_.Put("/v1/machine:reset");
  ASSERT_TRUE(forbidden) << forbidden.error();
  EXPECT_EQ(forbidden->Errors, std::vector<std::string>{"Forbidden."});

  Result<Response> odd = client_.Put("/v1/drives/a:on");
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_EQ(odd->Errors, std::vector<std::string>{"HTTP 423: 423 Unknown"});

  Result<Response> read = client_.Get("/v1/machine:readmem", {{"address", "0400"}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->RawBody, memory);
  EXPECT_TRUE(read->Data.empty());
  EXPECT_TRUE(read->Errors.empty());
}

// Without a Content-Length, the body is read until the device closes the connection.
TEST_F(TransportTest, ReadsABodyThatEndsWithTheConnection) {
  Reply bare = Reply::JSON(R"({"version": "0.1", "errors": []})");
  bare.content_length = false;
  device_.SetDefaultReply(bare);
  Result<Response> response = client_.Get("/v1/version");
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->Data, (Map{{"version", "0.1"}}));
}

// One byte past the limit is refused with the same message whether or not the device announced the
// length, while a body of exactly the limit is accepted.
TEST_F(TransportTest, RefusesABodyPastTheLimitWithOrWithoutItsLength) {
  const std::size_t limit = 16 * 1024 * 1024;
  for (bool announced : {true, false}) {
    Reply huge = Reply::Raw(std::string(limit + 1, 'x'));
    huge.content_length = announced;
    device_.SetDefaultReply(huge);
    Result<Response> response = client_.Get("/v1/machine:readmem");
    ASSERT_FALSE(response) << "announced " << announced;
    EXPECT_EQ(response.error(),
              "failed to read response body: the reply body is longer than 16777216 bytes");
  }
  device_.SetDefaultReply(Reply::Raw(std::string(limit, 'x')));
  Result<Response> whole = client_.Get("/v1/machine:readmem");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->RawBody.size(), limit);
}

TEST_F(TransportTest, TracesRequestsAndReplies) {
  client_.Verbose = true;
  client_.Password = "hush-hush";
  // A body with bytes that would retitle the terminal and start a control sequence, as a
  // memory read may hold: the trace shows them escaped.
  std::string raw("{\"errors\": []}\x1b]0;owned\x07\x9b\xFF", 26);
  device_.On("GET", "/v1/version", Reply::Raw(raw, 200));
  device_.On("PUT", "/v1/machine:reset", Reply::Raw("", 404));

  // On standard error, so that standard output keeps only the result; the code shows once.
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The query value "b c" is traced as "b+c" in the request line.
  ASSERT_TRUE(client_.Get("/v1/version", {{"a", "b c"}}));
  ASSERT_TRUE(client_.Put("/v1/machine:reset"));
  std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // ESC, BEL and 0x9B appear escaped while 0xFF passes through; the empty 404 body adds no
  // Response line.
  EXPECT_EQ(trace, "→ GET " + url("/v1/version?a=b+c") +
                       "\n← 200 OK\n  Response: {\"errors\": []}\\x1b]0;owned\\x07\\x9b\xFF" +
                       "\n→ PUT " + url("/v1/machine:reset") + "\n← 404 Not Found\n");
  // The password sent as X-Password never appears in the trace.
  EXPECT_EQ(trace.find("hush"), std::string::npos);
}

// The request line is traced before sending, so a device that closes without replying still leaves
// that one line and no reply line.
TEST_F(TransportTest, TracesTheRequestAlsoWhenItFails) {
  device_.SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  client_.Verbose = true;
  ::testing::internal::CaptureStderr();
  Result<Response> response = client_.Get("/v1/info");
  std::string trace = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(response);
  EXPECT_EQ(trace, "→ GET " + url("/v1/info") + "\n");
}

// A negative port and a "%" that starts no valid escape are both refused while the URL is built:
// nothing is printed and the device gets no request.
TEST_F(TransportTest, RefusesABadURLBeforeSending) {
  struct Case {
    Client client;
    std::string route;
    std::string error;
  };
  Client bad_port = NewClient("127.0.0.1", -1, true);
  Client good = NewClient("127.0.0.1", device_.port(), true);
  for (
      const Case& c : {
          Case{
              bad_port, "/v1/version",
              R"(invalid URL: parse "http://127.0.0.1:-1/v1/version": invalid port ":-1" after host)"},
          Case{good, "/v1/files//usb0/100%.d64:info",
               "invalid URL: parse \"" + url("/v1/files//usb0/100%.d64:info") +
                   "\": invalid URL escape \"%.d\""},
      }) {
    ::testing::internal::CaptureStdout();
    Result<Response> response = c.client.Get(c.route);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), c.error);
  }
  EXPECT_EQ(device_.RequestCount(), 0u);
}

TEST_F(TransportTest, ReportsARefusedConnection) {
  int closed_port;
  {
    // The device is destroyed at the end of this block, so its port is closed and the connection
    // is refused.
    TestDevice gone;
    closed_port = gone.port();
  }
  Client client = NewClient("127.0.0.1", closed_port, false);
  client.Password = "hush-hush";
  Result<Response> response = client.Get("/v1/version");
  ASSERT_FALSE(response);
  std::string address = "127.0.0.1:" + std::to_string(closed_port);
  EXPECT_EQ(response.error(), "HTTP request failed: Get \"http://" + address +
                                  "/v1/version\": connect to " + address + ": Connection refused");
}

TEST_F(TransportTest, ReportsMisbehavingDevices) {
  // With 300 ms, the timeout messages read "300ms", since the duration is not a whole number of
  // seconds.
  client_.Timeout = std::chrono::milliseconds(300);
  struct Case {
    Misbehaviour misbehaviour;
    bool upload;
    std::string error;  // after the URL of a request failure, or the whole message
  };
  const std::string get_failed = "HTTP request failed: Get \"" + url("/v1/info") + "\": ";
  const std::string post_failed = "HTTP request failed: Post \"" + url("/v1/info") + "\": ";
  // Each misbehaviour ends at a different stage of the exchange: no reply at all and a stalled
  // reply are request failures, while a body that stops or stalls is a body-read failure; the
  // upload case times out while sending.
  for (const Case& c : {
           Case{Misbehaviour::kCloseWithoutReply, false,
                get_failed + "the connection closed before a reply arrived"},
           Case{Misbehaviour::kStopMidBody, false,
                "failed to read response body: the connection closed before the whole body "
                "arrived"},
           Case{Misbehaviour::kNeverReply, false,
                get_failed + "timeout of 300ms exceeded while awaiting the reply"},
           Case{Misbehaviour::kStallMidBody, false,
                "failed to read response body: timeout of 300ms exceeded while reading the body"},
           Case{Misbehaviour::kStallReading, true,
                post_failed + "timeout of 300ms exceeded while sending the request"},
       }) {
    device_.On("", "/v1/info",
               Reply::Misbehave(c.misbehaviour, R"({"product": "C64 Ultimate", "errors": []})"));
    Result<Response> response;
    if (c.upload) {
      // A 1 GiB body cannot finish within 300 ms against a device that stalls while reading it.
      PatternBuf pattern(1ull << 30);
      std::istream body(&pattern);
      response = client_.Post("/v1/info", body);
    } else {
      response = client_.Get("/v1/info");
    }
    ASSERT_FALSE(response) << "status " << response->StatusCode;
    EXPECT_EQ(response.error(), c.error);
  }
}

// The device answers before taking the whole 64 MiB body; its reply counts, and the broken write
// is not reported as a failure.
TEST_F(TransportTest, TakesAReplySentBeforeTheWholeUpload) {
  device_.On("POST", "/v1/drives/x:mount",
             Reply::Misbehave(Misbehaviour::kReplyEarly, R"({"errors": ["Invalid Drive 'x'"]})"));
  PatternBuf pattern(64ull << 20);
  std::istream body(&pattern);
  Result<Response> response = client_.Post("/v1/drives/x:mount", body);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->Errors, std::vector<std::string>{"Invalid Drive 'x'"});
}

}  // namespace
}  // namespace kelvo::api
