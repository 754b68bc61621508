/*
 * Tests Discover against a UDP responder on loopback that runs on its own thread. The responder
 * receives one request, records it, and sends back fixed answers with the request's token put in.
 * The tests check that only an answer echoing the token is kept, that silence gives an empty
 * result, and that targets that cannot be reached are named, or fail the call when no target was
 * reached.
 */
#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include "internal/api/discover.h"

#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace kelvo::api {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// A responder on loopback that answers the first request with each of `answers`, the
// request's echo put where "{echo}" stands.
class LoopbackResponder {
 public:
  explicit LoopbackResponder(std::vector<std::string> answers)
      : socket_(io_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)),
        answers_(std::move(answers)) {
    thread_ = std::thread([this] {
      std::array<char, 2048> buffer{};
      udp::endpoint sender;
      boost::system::error_code ec;
      // Only one request is received, and all the answers go to its sender.
      const std::size_t n = socket_.receive_from(asio::buffer(buffer), sender, 0, ec);
      if (ec) return;
      request_.assign(buffer.data(), n);
      // The echo is up to 32 bytes after the first 4, which matches the request being "json"
      // followed by the token, as the first test expects.
      const std::string echo = request_.size() > 4 ? request_.substr(4, 32) : "";
      for (std::string answer : answers_) {
        const std::size_t at = answer.find("{echo}");
        // Only the first "{echo}" in an answer is replaced, and it is 6 characters long.
        if (at != std::string::npos) answer.replace(at, 6, echo);
        socket_.send_to(asio::buffer(answer), sender, 0, ec);
      }
    });
  }
  // A test whose request never came leaves the thread waiting: an empty datagram ends it.
  ~LoopbackResponder() {
    boost::system::error_code ignored;
    udp::socket poke(io_);
    poke.open(udp::v4(), ignored);
    // An empty datagram wakes a receive that is still blocked. If the thread already finished, the
    // datagram simply goes unread.
    poke.send_to(asio::buffer(std::string()), socket_.local_endpoint(ignored), 0, ignored);
    thread_.join();
  }

  std::uint16_t port() const { return socket_.local_endpoint().port(); }
  const std::string& request() const { return request_; }

 private:
  asio::io_context io_;
  udp::socket socket_;
  std::vector<std::string> answers_;
  std::string request_;
  std::thread thread_;
};

TEST(DiscoverTest, KeepsOnlyTheAnswerThatEchoesTheToken) {
  // Of these answers, garbage and a wrong echo must be dropped. The same device answering twice
  // must still show as one.
  LoopbackResponder responder({
      "garbage that is no JSON",
      R"({"product": "Impostor", "your_string": "someone-else"})",
      R"({"product": "C64 Ultimate 1.1.0", "hostname": "C64U", "unique_id": "0A0B0C",)"
      R"( "your_string": "{echo}"})",
      R"({"product": "C64 Ultimate 1.1.0", "hostname": "C64U", "unique_id": "0A0B0C",)"
      R"( "your_string": "{echo}"})",
  });
  DiscoverOptions options{.targets = {{"127.0.0.1", responder.port()}},
                          .wait = std::chrono::milliseconds(500),
                          .token = NewIdentToken()};
  Result<DiscoverResult> result = Discover(options);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The request must be "json" followed by the token, byte for byte.
  EXPECT_EQ(responder.request(), "json" + options.token);
  ASSERT_EQ(result->devices.size(), 1u);
  EXPECT_EQ(result->devices[0].reply.hostname, "C64U");
  EXPECT_EQ(result->devices[0].addresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(result->unsent.empty());
}

TEST(DiscoverTest, SilenceIsAnEmptyListNotAnError) {
  // With no answers, Discover still succeeds, with an empty device list.
  LoopbackResponder responder({});
  Result<DiscoverResult> result = Discover({.targets = {{"127.0.0.1", responder.port()}},
                                            .wait = std::chrono::milliseconds(200),
                                            .token = NewIdentToken()});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->devices.empty());
}

TEST(DiscoverTest, ATargetThatCannotBeReachedIsNamed) {
  LoopbackResponder responder({R"({"product": "U", "your_string": "{echo}"})"});
  // The .invalid name can never resolve. One bad target among good ones is listed in unsent and
  // does not fail the call.
  Result<DiscoverResult> some =
      Discover({.targets = {{"no-such-host.invalid", 64}, {"127.0.0.1", responder.port()}},
                .wait = std::chrono::milliseconds(300),
                .token = NewIdentToken()});
  ASSERT_TRUE(some.has_value()) << some.error();
  EXPECT_EQ(some->devices.size(), 1u);
  ASSERT_EQ(some->unsent.size(), 1u);
  // rfind with position 0 checks that the text starts with the prefix.
  EXPECT_EQ(some->unsent[0].rfind("no-such-host.invalid:64: ", 0), 0u) << some->unsent[0];

  // With only the bad target, nothing is sent, so the whole call fails with that target's reason.
  Result<DiscoverResult> none = Discover({.targets = {{"no-such-host.invalid", 64}},
                                          .wait = std::chrono::milliseconds(100),
                                          .token = NewIdentToken()});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().rfind("the request could not be sent: no-such-host.invalid:64: ", 0), 0u)
      << none.error();
}

}  // namespace
}  // namespace kelvo::api
