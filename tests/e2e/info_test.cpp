// `about` and `info` through the built program against the test device: the request over the
// network with its trace, and a device that is not there. The replies' rendering and the
// failures are tested in-process (cmd/kelvo/info_test.cpp).

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"

namespace kelvo::testing {
namespace {

TEST(InfoTransportTest, NothingListening) {
  Sandbox sandbox;
  const std::string port = std::to_string(ClosedPort());
  RunResult run = sandbox.Run({"--host", "127.0.0.1", "--port", port, "about"});
  EXPECT_EQ(run.status, 1) << run;
  const std::string head =
      "✗ Error: Failed to get API version\n  - HTTP request failed: Get "
      "\"http://127.0.0.1:" +
      port + "/v1/version\": ";
  EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
}

TEST(InfoCommandTest, IgnoresExtraArgumentsAndTracesInVerboseMode) {
  DeviceSession session;
  const std::string body = R"({"version": "0.1", "errors": []})";
  session.device.On("GET", "/v1/version", Reply::JSON(body));

  RunResult text = session.Run({"about", "extra", "words", "--verbose"});
  EXPECT_EQ(text.status, 0) << text;
  const std::string trace =
      "→ GET " + session.URL("/v1/version") + "\n← 200 OK\n  Response: " + body + "\n";
  EXPECT_EQ(text.out, "C64 Ultimate API version: 0.1\n");
  EXPECT_EQ(text.err, trace);

  // The trace goes to standard error, so the JSON document stays whole.
  RunResult json = session.Run({"about", "--verbose", "--json"});
  EXPECT_EQ(json.status, 0) << json;
  EXPECT_EQ(json.out, "{\n  \"version\": \"0.1\"\n}\n");
  EXPECT_EQ(json.err, trace);
}

}  // namespace
}  // namespace kelvo::testing
