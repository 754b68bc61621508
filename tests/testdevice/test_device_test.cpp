/*
 * Exercises TestDevice over raw TCP: it sends hand-written HTTP bytes and compares the exact reply
 * bytes and the recorded request. RawExchange half-closes after sending and reads until the device
 * closes, so each call is one complete exchange. The tests cover byte-for-byte recording of target
 * and headers, both body framings in both body modes, route matching and precedence, the
 * misbehaviours, malformed heads, and the BodyDigest guarantee that the digest does not depend on
 * how input is split.
 */
#include <ostream>
#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "tests/testdevice/test_device.h"

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace kelvo::testing {
namespace {

namespace net = boost::asio;
using net::ip::tcp;

// Sends `raw` as it stands and returns everything the device sent back until it closed.
std::string RawExchange(const TestDevice& device, std::string_view raw) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::make_address(device.host()),
                               static_cast<unsigned short>(device.port())));
  net::write(socket, net::buffer(raw));
  // The half-close tells the device the request is over. The device's own close then ends the read
  // below.
  socket.shutdown(tcp::socket::shutdown_send);
  std::string reply;
  boost::system::error_code ec;
  // The error is ignored, since EOF is the normal end here and an empty reply is a valid result.
  net::read(socket, net::dynamic_buffer(reply), ec);
  return reply;
}

TEST(TestDeviceTest, RecordsTheRequestAsItArrived) {
  TestDevice device;
  std::string reply = RawExchange(device,
                                  "PUT /v1/files//usb0/a%20b/../c.d64:info?x=%2F&y=1 HTTP/1.1\r\n"
                                  "Host: 127.0.0.1\r\n"
                                  "x-password: secret\r\n"
                                  "\r\n");
  // Content-Length 13 is the length of the default body {"errors":[]}.
  EXPECT_EQ(reply,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n"
            "Connection: close\r\n\r\n{\"errors\":[]}");

  ASSERT_EQ(device.RequestCount(), 1u);
  RecordedRequest request = device.LastRequest();
  EXPECT_EQ(request.method, "PUT");
  // Double slashes, %20 and ".." all come back exactly as sent, with no normalising.
  EXPECT_EQ(request.target, "/v1/files//usb0/a%20b/../c.d64:info?x=%2F&y=1");
  EXPECT_EQ(request.Path(), "/v1/files//usb0/a%20b/../c.d64:info");
  EXPECT_EQ(request.Query(), "x=%2F&y=1");
  EXPECT_EQ(request.version, "HTTP/1.1");
  std::vector<HeaderField> expected = {{"Host", "127.0.0.1"}, {"x-password", "secret"}};
  EXPECT_EQ(request.headers, expected);
  // Header names are stored as sent but looked up case-insensitively.
  EXPECT_EQ(request.Header("X-Password"), "secret");
  EXPECT_FALSE(request.HasHeader("Content-Type"));
  EXPECT_FALSE(request.chunked);
  EXPECT_FALSE(request.has_content_length);
  // A head with neither Content-Length nor chunking has an empty body, which counts as complete.
  EXPECT_TRUE(request.complete);
  EXPECT_EQ(request.body_size, 0u);
}

struct BodyCase {
  const char* name;
  std::string request;
  bool chunked;
  bool content_length;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class TestDeviceBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(TestDeviceBodyTest, KeepsOrDigestsTheBody) {
  // The body has 15 bytes, including a control byte and a high byte. The chunked case sends it as
  // chunks of 7 and 8 bytes.
  const std::string body = "hello, device\x01\xFF";
  for (BodyMode mode : {BodyMode::kStore, BodyMode::kDigest}) {
    // A fresh device for each mode, so the single request recorded is always this mode's.
    TestDevice device;
    device.SetBodyMode(mode);
    RawExchange(device, GetParam().request);
    ASSERT_EQ(device.RequestCount(), 1u);
    RecordedRequest request = device.LastRequest();
    EXPECT_EQ(request.chunked, GetParam().chunked);
    EXPECT_EQ(request.has_content_length, GetParam().content_length);
    EXPECT_TRUE(request.complete);
    // kDigest keeps body empty, yet size and digest must match those of kStore.
    EXPECT_EQ(request.body, mode == BodyMode::kStore ? body : "");
    EXPECT_EQ(request.body_size, body.size());
    EXPECT_EQ(request.body_digest, BodyDigest::Of(body));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Framings, TestDeviceBodyTest,
    ::testing::Values(BodyCase{"chunked",
                               "POST /v1/runners:sidplay HTTP/1.1\r\nHost: h\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n"
                               "7\r\nhello, \r\n8\r\ndevice\x01\xFF\r\n0\r\n\r\n",
                               true, false},
                      BodyCase{"content_length",
                               "POST /v1/runners:sidplay HTTP/1.1\r\nHost: h\r\n"
                               "Content-Length: 15\r\n\r\nhello, device\x01\xFF",
                               false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TestDeviceTest, AnswersFromTheScript) {
  TestDevice device;
  device.SetDefaultReply(Reply::Raw("<html>no</html>", 404, "text/html"));
  device.On("GET", "/v1/info", Reply::JSON(R"({"product":"first"})"));
  device.On("GET", "/v1/info", Reply::JSON(R"({"product":"second"})"));
  device.On("", "/v1/drives/a:mount", Reply::Errors({"Invalid \"Type\""}, 403));

  auto get = [&](std::string_view method, std::string_view target) {
    return RawExchange(
        device, std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: h\r\n\r\n");
  };
  // The second GET route wins over the first, and the query is ignored when matching.
  EXPECT_EQ(get("GET", "/v1/info?x=1"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20\r\n"
            "Connection: close\r\n\r\n{\"product\":\"second\"}");
  // The empty method matches PUT. Content-Length 32 counts the escaped JSON body, backslashes
  // included.
  EXPECT_EQ(get("PUT", "/v1/drives/a:mount?image=x"),
            "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 32\r\n"
            "Connection: close\r\n\r\n{\"errors\": [\"Invalid \\\"Type\\\"\"]}");
  // Another verb or a path that differs in a byte gets the default reply.
  EXPECT_EQ(get("PUT", "/v1/info"),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 15\r\n"
            "Connection: close\r\n\r\n<html>no</html>");
  // A trailing slash is a different path, so it also falls to the default reply. This makes two
  // more requests, for five in total.
  EXPECT_EQ(get("GET", "/v1/info/"), get("PUT", "/v1/info"));
  EXPECT_EQ(device.RequestCount(), 5u);
}

TEST(TestDeviceTest, MisbehavesOnDemand) {
  TestDevice device;
  device.On("GET", "/close", Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  device.On("GET", "/half", Reply::Misbehave(Misbehaviour::kStopMidBody, "0123456789"));
  Reply bare = Reply::JSON("abc");
  bare.content_length = false;
  // Set by hand, because Reply::JSON would have given the standard phrase for 500.
  bare.reason = "Unknown";
  bare.status = 500;
  device.On("GET", "/bare", bare);

  std::string head = " HTTP/1.1\r\nHost: h\r\n\r\n";
  // The closed-without-reply request is still recorded, which the final count of three checks.
  EXPECT_EQ(RawExchange(device, "GET /close" + head), "");
  EXPECT_EQ(RawExchange(device, "GET /half" + head),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n"
            "Connection: close\r\n\r\n01234");
  // Without Content-Length, the body "abc" ends only at the close.
  EXPECT_EQ(RawExchange(device, "GET /bare" + head),
            "HTTP/1.1 500 Unknown\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
            "abc");
  EXPECT_EQ(device.RequestCount(), 3u);
}

TEST(TestDeviceTest, RecordsMalformedRequests) {
  TestDevice device;
  // The request line has no valid HTTP version, so the parser rejects the head and nothing is sent
  // back.
  std::string reply = RawExchange(device, "GET /a b c\r\n\r\n");
  EXPECT_EQ(reply, "");
  ASSERT_TRUE(device.WaitForRequests(1, std::chrono::seconds(10)));
  EXPECT_NE(device.LastRequest().error, "");
}

TEST(BodyDigestTest, DoesNotDependOnHowTheBytesAreCut) {
  std::string data;
  // The char conversion wraps, giving 1000 varied bytes.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  const std::uint64_t whole = BodyDigest::Of(data);
  // The piece sizes fall below, at and just over the 8-byte word, and 999 leaves a final 1-byte
  // piece.
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
    BodyDigest digest;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      digest.Update(std::string_view(data).substr(at, piece));
    }
    EXPECT_EQ(digest.Value(), whole) << "pieces of " << piece;
    EXPECT_EQ(digest.size(), data.size());
  }
  EXPECT_NE(BodyDigest::Of(data.substr(1)), whole);
  EXPECT_NE(BodyDigest::Of(data + std::string(1, '\0')), whole);
  // Both inputs leave a zero tail, so only the mixed-in length tells them apart.
  EXPECT_NE(BodyDigest::Of(""), BodyDigest::Of(std::string(1, '\0')));
}

}  // namespace
}  // namespace kelvo::testing
