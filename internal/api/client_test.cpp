// The client built from its options, and its two links to the device: what a transport and
// an FTP dialer put in the network's place receive, and how their answers come back.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/api/client.h"
#include "internal/api/links.h"

namespace kelvo::api {
namespace {

TEST(NewClientTest, OptionsGivenOnce) {
  struct Case {
    std::string host;
    std::int64_t port;
    std::string base_url;
    std::string ftp_host;
  };
  for (const Case& c : std::vector<Case>{
           {"192.168.1.100", 8080, "http://192.168.1.100:8080", "192.168.1.100"},
           {"c64u", 80, "http://c64u:80", "c64u"},
           {"[::1]", 80, "http://[::1]:80", "::1"},
           {"[fe80::1%25eth0]", 6464, "http://[fe80::1%25eth0]:6464", "fe80::1%25eth0"},
           // Only a whole bracketed host loses its brackets.
           {"[::1", 80, "http://[::1:80", "[::1"},
       }) {
    ClientOptions options;
    options.Host = c.host;
    options.Port = c.port;
    Client client = NewClient(options);
    EXPECT_EQ(client.BaseURL, c.base_url) << c.host;
    EXPECT_EQ(client.FTPHost, c.ftp_host) << c.host;
  }

  ClientOptions options;
  options.Host = "c64u";
  options.FTPPort = 2121;
  options.Password = "pw";
  options.Verbose = true;
  options.Timeout = std::chrono::milliseconds(1500);
  Client client = NewClient(options);
  EXPECT_EQ(client.FTPPort, 2121);
  EXPECT_EQ(client.Password, "pw");
  EXPECT_TRUE(client.Verbose);
  EXPECT_EQ(client.Timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(client.Transport, nullptr);
  EXPECT_EQ(client.Dialer, nullptr);
}

// Records what it is asked and answers with what the test put in.
class RecordingTransport final : public HTTPTransport {
 public:
  tl::expected<RawReply, ExchangeError> answer = RawReply{200, "OK", R"({"errors": []})"};
  mutable std::vector<std::string> seen;  // "VERB url password timeout"

  tl::expected<RawReply, ExchangeError> RoundTrip(const ExchangeRequest& request) const override {
    constexpr const char* kVerbs[] = {"GET", "PUT", "POST"};
    seen.push_back(fmt::format("{} {} {} {}", kVerbs[static_cast<int>(request.verb)],
                               request.url->text, request.password, request.timeout.count()));
    return answer;
  }
};

class ClientLinksTest : public ::testing::Test {
 protected:
  ClientLinksTest() {
    ClientOptions options;
    options.Host = "[::1]";
    options.Port = 6464;
    options.FTPPort = 2121;
    options.Password = "pw";
    options.Timeout = std::chrono::milliseconds(700);
    client_ = NewClient(options);
    client_.Transport = transport_;
  }

  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  Client client_;
};

TEST_F(ClientLinksTest, TheTransportGetsTheRequestAndItsReplyIsDecoded) {
  transport_->answer = RawReply{403, "Forbidden", R"({"errors": ["Forbidden."], "x": 1})"};
  Result<Response> response = client_.Get("/v1/info", {{"a", "b c"}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(transport_->seen,
            std::vector<std::string>{"GET http://[::1]:6464/v1/info?a=b+c pw 700"});
  EXPECT_EQ(response->StatusCode, 403);
  EXPECT_EQ(response->Errors, std::vector<std::string>{"Forbidden."});
  EXPECT_EQ(response->Data.size(), 1u);
}

TEST_F(ClientLinksTest, TheTransportsFailureIsWordedByItsStage) {
  struct Case {
    ExchangeError::Stage stage;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {ExchangeError::Stage::kSend,
            "HTTP request failed: Put \"http://[::1]:6464/v1/machine:reset\": gone"},
           {ExchangeError::Stage::kReadBody, "failed to read response body: gone"},
           {ExchangeError::Stage::kCreate, "failed to create request: gone"},
           {ExchangeError::Stage::kBody, "gone"},
       }) {
    transport_->answer = tl::unexpected(ExchangeError{c.stage, "gone"});
    Result<Response> response = client_.Put("/v1/machine:reset");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), c.error);
  }
}

// Refuses every connection and notes where it was asked to go.
class RefusingDialer final : public FTPDialer {
 public:
  mutable std::vector<std::string> seen;  // "host port limit"

  Result<std::unique_ptr<ftp::Conn>> Dial(std::string_view host, std::uint16_t port,
                                          std::chrono::milliseconds limit,
                                          ftp::Trace) const override {
    seen.push_back(fmt::format("{} {} {}", host, port, limit.count()));
    return Fail("no route to host");
  }
};

TEST_F(ClientLinksTest, TheDialerGetsTheBareHostAndTheFTPPort) {
  auto dialer = std::make_shared<RefusingDialer>();
  client_.Dialer = dialer;
  Result<std::vector<FileEntry>> listed = client_.FTPList("/USB0");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "FTP dial failed: no route to host");
  EXPECT_EQ(dialer->seen, std::vector<std::string>{"::1 2121 700"});
  EXPECT_TRUE(transport_->seen.empty());
}

}  // namespace
}  // namespace kelvo::api
