// `about` and `info` against the test device: text and JSON forms, replies that lack what
// text mode looks for, and every way the request can fail.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"

namespace kelvo::testing {
namespace {

constexpr char kFullInfo[] =
    R"({"product": "C64 Ultimate", "firmware_version": "3.12", "fpga_version": "121",
        "core_version": "1.45", "hostname": "c64u", "unique_id": "8D3F12",
        "extra": 7, "errors": []})";

struct ReplyCase {
  const char* name;
  const char* command;
  const char* reply;  // the device's JSON answer, status 200
  const char* text;   // standard output, text mode
  const char* json;   // standard output, --json
};

class InfoReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(InfoReplyTest, PrintsTheReply) {
  const ReplyCase& c = GetParam();
  const std::string route = std::string(c.command) == "about" ? "/v1/version" : "/v1/info";
  DeviceSession session;
  session.device.On("GET", route, Reply::Json(c.reply));

  RunResult text = session.Run({c.command});
  EXPECT_EQ(text.status, 0) << text;
  EXPECT_EQ(text.out, c.text);
  EXPECT_EQ(text.err, "");

  RunResult json = session.Run({c.command, "--json"});
  EXPECT_EQ(json.status, 0) << json;
  EXPECT_EQ(json.out, c.json);
  EXPECT_EQ(json.err, "");

  EXPECT_EQ(session.Seen(), std::vector<std::string>(2, "GET " + route));
  for (const RecordedRequest& request : session.device.Requests()) {
    EXPECT_FALSE(request.HasHeader("Content-Type"));
    EXPECT_EQ(request.body_size, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, InfoReplyTest,
    ::testing::Values(ReplyCase{"AboutVersion", "about", R"({"version": "0.1", "errors": []})",
                                "C64 Ultimate API version: 0.1\n",
                                "{\n  \"version\": \"0.1\"\n}\n"},
                      ReplyCase{"AboutVersionNotText", "about", R"({"version": 1.5, "build": "x"})",
                                "  build: x\n  version: 1.5\n",
                                "{\n  \"build\": \"x\",\n  \"version\": 1.5\n}\n"},
                      ReplyCase{"AboutEmptyVersion", "about", R"({"version": "", "errors": []})",
                                "  version: \n", "{\n  \"version\": \"\"\n}\n"},
                      ReplyCase{"AboutNothing", "about", R"({"errors": []})", "", "{}\n"},
                      ReplyCase{"InfoFull", "info", kFullInfo,
                                "C64 Ultimate Device Information\n"
                                "\n"
                                "  Product:           C64 Ultimate\n"
                                "  Firmware Version:  3.12\n"
                                "  FPGA Version:      121\n"
                                "  Core Version:      1.45\n"
                                "  Hostname:          c64u\n"
                                "  Unique ID:         8D3F12\n",
                                "{\n"
                                "  \"core_version\": \"1.45\",\n"
                                "  \"extra\": 7,\n"
                                "  \"firmware_version\": \"3.12\",\n"
                                "  \"fpga_version\": \"121\",\n"
                                "  \"hostname\": \"c64u\",\n"
                                "  \"product\": \"C64 Ultimate\",\n"
                                "  \"unique_id\": \"8D3F12\"\n"
                                "}\n"},
                      ReplyCase{"InfoGapsLeftOut", "info",
                                R"({"product": "Ultimate 64", "firmware_version": "3.11",
                      "fpga_version": 121, "hostname": "", "unique_id": "ABC"})",
                                "C64 Ultimate Device Information\n"
                                "\n"
                                "  Product:           Ultimate 64\n"
                                "  Firmware Version:  3.11\n"
                                "  Unique ID:         ABC\n",
                                "{\n"
                                "  \"firmware_version\": \"3.11\",\n"
                                "  \"fpga_version\": 121,\n"
                                "  \"hostname\": \"\",\n"
                                "  \"product\": \"Ultimate 64\",\n"
                                "  \"unique_id\": \"ABC\"\n"
                                "}\n"},
                      ReplyCase{"InfoNoneOfTheKeys", "info", R"({"errors": [], "name": "x"})",
                                "C64 Ultimate Device Information\n\n",
                                "{\n  \"name\": \"x\"\n}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InfoFailureCase {
  const char* name;
  const char* command;
  Reply reply;
  const char* err;   // standard error, text mode
  const char* json;  // standard output, --json
};

class InfoFailureTest : public ::testing::TestWithParam<InfoFailureCase> {};

TEST_P(InfoFailureTest, ReportsAndExitsOne) {
  const InfoFailureCase& c = GetParam();
  DeviceSession session;
  session.device.SetDefaultReply(c.reply);

  RunResult text = session.Run({c.command});
  EXPECT_EQ(text.status, 1) << text;
  EXPECT_EQ(text.out, "");
  // The error's own lines, then only hints (shown for Forbidden).
  EXPECT_EQ(text.err.rfind(c.err, 0), 0u) << text.err;
  const std::string rest = text.err.substr(std::min(text.err.size(), std::strlen(c.err)));
  EXPECT_TRUE(rest.empty() || rest.rfind("Hint: ", 0) == 0) << rest;
  EXPECT_EQ(rest.empty(), std::string(c.name) != "InfoForbidden") << rest;

  RunResult json = session.Run({c.command, "--json"});
  EXPECT_EQ(json.status, 1) << json;
  EXPECT_EQ(json.out, c.json);
  EXPECT_EQ(json.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InfoFailureTest,
    ::testing::Values(
        InfoFailureCase{"AboutDeviceErrorsWinOverVersion", "about",
                        Reply::Json(R"({"version": "0.1", "errors": ["busy", "try later"]})"),
                        "✗ Error: API returned errors\n  - busy\n  - try later\n",
                        "{\n  \"errors\": [\n    \"busy\",\n    \"try later\"\n  ],\n"
                        "  \"message\": \"API returned errors\",\n  \"success\": false\n}\n"},
        InfoFailureCase{"InfoForbidden", "info", Reply::Errors({"Forbidden."}, 403),
                        "✗ Error: API returned errors\n  - Forbidden.\n",
                        "{\n  \"errors\": [\n    \"Forbidden.\"\n  ],\n"
                        "  \"message\": \"API returned errors\",\n  \"success\": false\n}\n"},
        InfoFailureCase{"InfoUnknownRoutePage", "info",
                        Reply::Raw("<html>Not here</html>", 404, "text/html"),
                        "✗ Error: API returned errors\n  - HTTP 404: 404 Not Found\n",
                        "{\n  \"errors\": [\n    \"HTTP 404: 404 Not Found\"\n  ],\n"
                        "  \"message\": \"API returned errors\",\n  \"success\": false\n}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InfoTransportTest, NoReplyNamesTheCommandsFailure) {
  struct Case {
    const char* command;
    const char* message;
    const char* verb_and_route;
  };
  for (const Case& c : {Case{"about", "Failed to get API version", "Get \"{}/v1/version\""},
                        Case{"info", "Failed to get device info", "Get \"{}/v1/info\""}}) {
    DeviceSession session;
    session.device.SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
    RunResult run = session.Run({c.command});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    std::string url = c.verb_and_route;
    url.replace(url.find("{}"), 2, session.device.BaseURL());
    const std::string head =
        std::string("✗ Error: ") + c.message + "\n  - HTTP request failed: " + url + ": ";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
  }
}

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
  session.device.On("GET", "/v1/version", Reply::Json(body));

  RunResult text = session.Run({"about", "extra", "words", "--verbose"});
  EXPECT_EQ(text.status, 0) << text;
  const std::string trace =
      "→ GET " + session.Url("/v1/version") + "\n← 200 OK\n  Response: " + body + "\n";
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
