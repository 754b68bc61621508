#pragma once

// Runs kelvo's command handlers in-process: the real command tree parses the command line,
// the handler runs against a scripted device in the network's place, and the run hands back
// standard output, standard error, the exit status and the requests the device received.
//
//   class MyTest : public app::testing::CommandTest {};
//   TEST_F(MyTest, X) {
//     device().On("GET", "/v1/info", Reply::JSON(R"({"product": "x"})"));
//     Ran run = Run({"info"});
//     EXPECT_EQ(run.out, ...);
//     EXPECT_EQ(device().Seen(), Strings{"GET /v1/info"});
//   }

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/api/links.h"
#include "internal/config/settings_fixture_for_test.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::app::testing {

// The body source of a request read to its end, as the transport streams it.
Result<std::string> DrainBody(const api::ExchangeRequest& request);

using kelvo::testing::Misbehaviour;
using kelvo::testing::Reply;
using Strings = std::vector<std::string>;

// A request as the device received it.
struct SentRequest {
  std::string method;
  std::string target;    // path and query as on the request line
  std::string password;  // the X-Password header; "" when none was sent
  std::string body;
  bool has_body = false;  // a POST, which always carries a body, maybe empty
  // A POST's Content-Type.
  std::string content_type;
  // How long the client gave the exchange.
  std::chrono::milliseconds timeout{0};
};

// Answers each request from a script: the latest rule for its method and path wins, then the
// default reply (200, {"errors":[]}). Of the ways a real device misbehaves it plays a
// connection that closes before replying and one that closes amid the body.
class ScriptedDevice final : public api::HTTPTransport {
 public:
  void On(std::string method, std::string path, Reply reply);
  // Like On, but each request takes the next of `replies` (not empty); the last one repeats:
  // a device whose state changes between two reads of the same route.
  void OnEach(std::string method, std::string path, std::vector<Reply> replies);
  void SetDefaultReply(Reply reply);

  std::vector<SentRequest> Requests() const;
  std::size_t RequestCount() const;
  // The latest request; an empty one (no method) when none came.
  SentRequest LastRequest() const;
  // "METHOD target" of each request, in order.
  Strings Seen() const;
  void ClearRequests();

  tl::expected<api::RawReply, api::ExchangeError> RoundTrip(
      const api::ExchangeRequest& request) const override;

 private:
  struct Rule {
    std::string method;
    std::string path;
    std::vector<Reply> replies;
    mutable std::size_t next = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  Reply default_reply_;
  mutable std::vector<SentRequest> requests_;
};

// One in-process run of the command line.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};
std::ostream& operator<<(std::ostream& os, const Ran& ran);

// Standard output read as JSON; a parse failure shows the run.
nlohmann::json ParseOut(const Ran& ran);
// A status document: {"message": ..., "success": ...} with `data` when given.
nlohmann::json StatusJSON(const std::string& message, bool success = true,
                          const nlohmann::json& data = nullptr);
// {"errors": [...], "message": ..., "success": false}.
nlohmann::json FailureJSON(const std::string& message, const Strings& errors);
// "✗ Error: <message>" and one "  - <detail>" line each, as standard error shows them.
std::string FailureText(const std::string& message, const Strings& details);

// A fresh home and working folder, no KELVO_ variables, and a scripted device that every run
// reaches as http://c64u:6464 (kHost, kPort).
class CommandTest : public config::SettingsTest {
 protected:
  static constexpr const char* kHost = "c64u";
  static constexpr int kPort = 6464;

  CommandTest();
  ~CommandTest() override;

  ScriptedDevice& device() { return *device_; }
  // Runs kelvo with `args` after --host and --port of the scripted device.
  Ran Run(std::vector<std::string> args);
  // Run() with --json at the end.
  Ran RunJSON(std::vector<std::string> args);
  // Runs kelvo with `args` exactly as given.
  Ran RunBare(const std::vector<std::string>& args);
  // Writes a file below the working folder, making its folders; returns its path.
  std::string WriteLocal(const std::string& path, const std::string& content) {
    return WriteWorkConfig(path, content);
  }
  // The URL of `target` on the scripted device, as traces and transport errors show it.
  static std::string URL(const std::string& target);

 private:
  std::shared_ptr<ScriptedDevice> device_ = std::make_shared<ScriptedDevice>();
};

}  // namespace kelvo::app::testing
