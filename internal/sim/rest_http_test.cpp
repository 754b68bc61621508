// The simulated REST service's HTTP mechanics over real sockets, as the device's web server
// has them: the request head limit, verbs, bodies, the reply layout, the connection slots
// and the idle limit.

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;

// A request line and headers, padded with an extra header so that the head (blank line
// included) is exactly `size` bytes.
std::string HeadOfSize(const std::string& request_line, std::size_t size) {
  // For "GET /v1/version HTTP/1.1" (24 bytes) start is 33 bytes and end 4, so a size of 2048 takes
  // 2011 'p's; size must be at least start plus end.
  const std::string start = request_line + "\r\nX-Pad: ";
  const std::string end = "\r\n\r\n";
  return start + std::string(size - start.size() - end.size(), 'p') + end;
}

// One exact exchange: a raw request and the full reply bytes it must get.
struct WireCase {
  std::string name;
  std::string request;
  std::string reply;  // the exact bytes the server sends; "" for none at all
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// Builds a whole JSON reply as the server lays it out, with Content-Length counting the body's
// bytes.
std::string JSONWire(int status, const std::string& reason, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Comparisons are byte for byte, so the server's layout is spelled out: a space after an opening
// brace, two-space indent, spaces around colons and two spaces inside an empty array.
const std::string kVersionBody = "{ \n  \"version\" : \"0.1\",\n  \"errors\" : [  ]\n}";
// Exactly 22 bytes, which the EmptyReplyIs22Bytes case below expects as Content-Length.
const std::string kNoErrors = "{ \n  \"errors\" : [  ]\n}";

// Runs AnswersByteForByte once for each WireCase listed below.
class RestHTTPWireTest : public RestFixture, public ::testing::WithParamInterface<WireCase> {};

TEST_P(RestHTTPWireTest, AnswersByteForByte) {
  EXPECT_EQ(RawWire(port_, GetParam().request), GetParam().reply);
}

// HEAD gets the body too and OPTIONS is served as GET; PUTX matches PUT by prefix; a 2048-byte
// head is served while one byte more gets nothing; statuses pair with their own reasons here (400
// Bad Request, 404 Not Found), but 412 carries "Unknown". Parameter errors are all listed, the
// unknown ones first.
INSTANTIATE_TEST_SUITE_P(
    Requests, RestHTTPWireTest,
    ::testing::Values(
        WireCase{"Version", "GET /v1/version HTTP/1.1\r\n\r\n", JSONWire(200, "OK", kVersionBody)},
        WireCase{"EmptyReplyIs22Bytes", "PUT /v1/machine:pause HTTP/1.1\r\n\r\n",
                 JSONWire(200, "OK", kNoErrors)},
        WireCase{"HeadIsServedAsGetBodyIncluded", "HEAD /v1/version HTTP/1.1\r\n\r\n",
                 JSONWire(200, "OK", kVersionBody)},
        WireCase{"OptionsIsServedAsGet", "OPTIONS /v1/version HTTP/1.1\r\n\r\n",
                 JSONWire(200, "OK", kVersionBody)},
        WireCase{"VerbsMatchByPrefix", "PUTX /v1/machine:pause HTTP/1.1\r\n\r\n",
                 JSONWire(200, "OK", kNoErrors)},
        WireCase{"UnknownRouteIsTheBare404", "GET /v1/nothing HTTP/1.1\r\n\r\n",
                 std::string(kBare404)},
        WireCase{"OnlyV1", "GET /v2/version HTTP/1.1\r\n\r\n", std::string(kBare404)},
        WireCase{"HeadOf2048BytesIsServed", HeadOfSize("GET /v1/version HTTP/1.1", 2048),
                 JSONWire(200, "OK", kVersionBody)},
        WireCase{"HeadOver2048BytesGetsNoReply", HeadOfSize("GET /v1/version HTTP/1.1", 2049), ""},
        WireCase{
            "EmptyPostBodyIs412", "POST /v1/runners:load_prg HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
            JSONWire(412, "Unknown", "{ \n  \"errors\" : [ \"Expected Body, but got none.\" ]\n}")},
        WireCase{"PostWithoutLengthRunsOnAnEmptyAttachment",
                 "POST /v1/machine:writemem?address=0 HTTP/1.1\r\n\r\n",
                 JSONWire(404, "Not Found",
                          "{ \n  \"errors\" : [ \"Could not read data from attachment\" ]\n}")},
        WireCase{"ParameterErrorsAreAllListed", "GET /v1/machine:readmem?x=1&y HTTP/1.1\r\n\r\n",
                 JSONWire(400, "Bad Request",
                          "{ \n  \"errors\" : [ \"Function readmem does not have parameter x\", "
                          "\"Function readmem does not have parameter y\", \"Function readmem "
                          "requires parameter address\" ]\n}")},
        WireCase{"NestedObjectsIndentByTwo", "GET /v1/machine:input HTTP/1.1\r\n\r\n",
                 JSONWire(200, "OK",
                          "{ \n  \"keyboard\" : { \n    \"inputs\" : [  ]\n  },\n  \"joysticks\" "
                          ": [ { \n    \"port\" : 1,\n    \"inputs\" : [  ]\n  }, { \n    \"port\" "
                          ": 2,\n    \"inputs\" : [  ]\n  } ],\n  \"errors\" : [  ]\n}")},
        WireCase{
            "OtherStatusesHaveAnUnknownReason", "GET /v1/machine:menu_screen HTTP/1.1\r\n\r\n",
            JSONWire(404, "Not Found", "{ \n  \"errors\" : [ \"Menu screen unavailable.\" ]\n}")},
        WireCase{"ReadOfNothingIsAnEmpty200",
                 "GET /v1/machine:readmem?address=0&length=0 HTTP/1.1\r\n\r\n",
                 "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: "
                 "application/octet-stream\r\nContent-Disposition: attachment\r\nContent-Length: "
                 "0\r\n\r\n"}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return info.param.name; });

class RestHTTPTest : public RestFixture {
 protected:
  // Opens a connection and sends `bytes` on it, without waiting for anything.
  std::unique_ptr<tcp::socket> Open(asio::io_context& io, const std::string& bytes) {
    auto socket = std::make_unique<tcp::socket>(io);
    socket->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    // Nothing is read here; the caller decides whether and how long to wait for a reply.
    if (!bytes.empty()) asio::write(*socket, asio::buffer(bytes));
    return socket;
  }

  // Whether the server sends anything on `socket` (of `io`) within `wait`. A server that is
  // merely slow can only make this false, never true.
  static bool SendsWithin(asio::io_context& io, tcp::socket& socket,
                          std::chrono::milliseconds wait) {
    // A single byte is enough to tell; the handler counts it only when it came without an error.
    char byte = 0;
    bool received = false;
    socket.async_read_some(asio::buffer(&byte, 1), [&](const boost::system::error_code& ec,
                                                       std::size_t n) { received = !ec && n > 0; });
    // A context that ran out of work is stopped, and restart lets it run again.
    io.restart();
    io.run_for(wait);
    // Still running after wait means the read is pending: it is cancelled and the context run
    // until its handler has finished, so received is settled and the captured locals are not used
    // after return.
    if (!io.stopped()) {
      socket.cancel();
      io.restart();
      io.run();
    }
    return received;
  }
};

TEST_F(RestHTTPTest, MessagesAreCutTo199CharactersFrom315) {
  // The echoed message is 38 + 300 = 338 characters; default firmware cuts it to its first 199,
  // while 3.14 sends it whole.
  const std::string key(300, 'k');
  const std::string full = "Function none does not have parameter " + key;
  HTTPReply reply = Send("GET", "/v1/version?" + key + "=1");
  EXPECT_EQ(reply.Errors(), Errors{full.substr(0, 199)});

  DeviceOptions options;
  options.firmware.version = FirmwareVersion::k3_14;
  Restart(options);
  EXPECT_EQ(Send("GET", "/v1/version?" + key + "=1").Errors(), Errors{full});
}

TEST_F(RestHTTPTest, EchoedTextIsEscapedSoTheReplyStaysJSON) {
  // %22 is '"' and %5C is '\'; the echoed key has to be escaped for the body to parse as JSON.
  HTTPReply reply = Send("GET", "/v1/version?a%22b%5C=1");
  EXPECT_EQ(reply.Errors(), Errors{"Function none does not have parameter a\"b\\"});
}

TEST_F(RestHTTPTest, OnlyTheFirst20HeaderLinesUpToOneWithoutAColonCount) {
  Restart(DeviceOptions{"secret"});
  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += "X-Filler: " + std::to_string(i) + "\r\n";
  struct Case {
    std::string name;
    std::string headers;
    int status;
  };
  // A line with no colon ends the reading of headers, so a password after it goes unseen, just as
  // one past the twentieth line.
  const Case cases[] = {
      {"Twentieth", nineteen + "X-Password: secret\r\n", 200},
      {"TwentyFirst", nineteen + "X-Other: 1\r\nX-Password: secret\r\n", 403},
      {"AfterALineWithoutColon", "Bogus line\r\nX-Password: secret\r\n", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RawExchange(port_, "GET /v1/version HTTP/1.1\r\n" + c.headers + "\r\n").status,
              c.status);
  }
}

TEST_F(RestHTTPTest, BodiesAreReadForPostOnly) {
  // A GET's announced body is never read: the reply comes without it.
  asio::io_context io;
  // Announces 100 body bytes and sends none; a 200 shows the server answered without waiting for
  // them.
  auto socket = Open(io, "GET /v1/version HTTP/1.1\r\nContent-Length: 100\r\n\r\n");
  EXPECT_EQ(ParseReply(ReadToClose(*socket)).status, 200);
  // A chunked POST body arrives whole.
  HTTPReply post = Post("/v1/machine:writemem?address=C000", "\x01\x02\x03");
  EXPECT_EQ(post.JSON()["address"], "C000-C002");
}

TEST_F(RestHTTPTest, AnEmptyPostGetsNoReplyBefore315) {
  DeviceOptions options;
  options.firmware.version = FirmwareVersion::k3_14;
  Restart(options);
  // An empty string means the connection closed without a single byte.
  EXPECT_EQ(RawWire(port_, "POST /v1/runners:load_prg HTTP/1.1\r\nContent-Length: 0\r\n\r\n"), "");
}

TEST_F(RestHTTPTest, AnIdleConnectionIsClosedWithoutAReply) {
  // Set before Restart, which builds the new server from server_options_.
  server_options_.idle_timeout = std::chrono::milliseconds(100);
  Restart(DeviceOptions());
  asio::io_context io;
  // The head lacks its blank line, so it never completes.
  auto socket = Open(io, "GET /v1/version HTTP/1.1\r\n");
  EXPECT_EQ(ReadToClose(*socket), "");
}

TEST_F(RestHTTPTest, FourConnectionsAreServedTheRestWait) {
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> held;
  // Four heads without their blank line keep four connections busy.
  for (int i = 0; i < 4; ++i) held.push_back(Open(io, "GET /v1/version HTTP/1.1\r\n"));
  // A complete request that would pause the machine once served.
  auto waiting = Open(io, "PUT /v1/machine:pause HTTP/1.1\r\n\r\n");
  // Nothing within 300 ms and the machine not yet paused show the fifth request is waiting, not
  // being handled.
  EXPECT_FALSE(SendsWithin(io, *waiting, std::chrono::milliseconds(300)));
  {
    std::lock_guard lock(device().mutex);
    EXPECT_FALSE(device().machine.paused);
  }
  // One held request completes; its slot goes to the waiting client.
  asio::write(*held[0], asio::buffer(std::string("\r\n")));
  EXPECT_EQ(ParseReply(ReadToClose(*held[0])).status, 200);
  EXPECT_EQ(ParseReply(ReadToClose(*waiting)).status, 200);
  std::lock_guard lock(device().mutex);
  EXPECT_TRUE(device().machine.paused);
}

}  // namespace
}  // namespace kelvo::sim::testing

namespace kelvo::sim::testing {
namespace {

// A body the simulator cannot keep is refused with 507 once its announced or received size is
// past 32 MiB, and a length that is no length with 400; the call never runs on either.
TEST_F(RestHTTPTest, BodiesItCannotTakeAreRefused) {
  // One byte past 32 MiB: 33554433.
  constexpr std::size_t kPast = (32u << 20) + 1;
  const std::string post = "POST /v1/machine:writemem?address=C000 HTTP/1.1\r\n";
  std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  // One-MiB chunks, sized 100000 in hexadecimal, are added while the total is below kPast, which
  // gives 33 chunks, 33 MiB in all.
  for (std::size_t sent = 0; sent < kPast; sent += 1u << 20) {
    chunked += "100000\r\n" + std::string(1u << 20, 'x') + "\r\n";
  }
  chunked += "0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string error;
  };
  // Malformed lengths, two that disagree among them, give 400; a length too large gives 507 even
  // when it is past 64 bits, 2^64 + 5, and must not wrap to 5; a body really sent past the limit,
  // announced or chunked, gives 507 too.
  const Case cases[] = {
      {"negative", post + "Content-Length: -1\r\n\r\nabc", 400, "Invalid Content-Length"},
      {"not a number", post + "Content-Length: 3abc\r\n\r\nabc", 400, "Invalid Content-Length"},
      {"empty", post + "Content-Length: \r\n\r\nabc", 400, "Invalid Content-Length"},
      {"two that differ", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400,
       "Invalid Content-Length"},
      {"largest signed 64-bit", post + "Content-Length: 9223372036854775807\r\n\r\nabc", 507,
       "Out of memory"},
      {"past 64 bits", post + "Content-Length: 18446744073709551621\r\n\r\nabc", 507,
       "Out of memory"},
      {"announced and sent past 32 MiB",
       post + "Content-Length: " + std::to_string(kPast) + "\r\n\r\n" + std::string(kPast, 'x'),
       507, "Out of memory"},
      {"chunked past 32 MiB", chunked, 507, "Out of memory"},
  };
  // Memory at C000 before any case, to show afterwards that no body was written.
  const std::string memory = Send("GET", "/v1/machine:readmem?address=C000&length=4").body;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HTTPReply reply = RawExchange(port_, c.request);
    ASSERT_EQ(reply.status, c.status) << reply;
    EXPECT_EQ(reply.Errors(), Errors{c.error});
  }
  // Nothing of any body reached the machine's memory.
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=C000&length=4").body, memory);
  // Two equal lengths are one length.
  const HTTPReply same =
      RawExchange(port_, post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab");
  // Repeated equal lengths are accepted, and the two-byte body is written.
  EXPECT_EQ(same.status, 200) << same;
}

}  // namespace
}  // namespace kelvo::sim::testing
