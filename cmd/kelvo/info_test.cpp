// `about` and `info` in-process: text and JSON forms, replies that lack what text mode looks
// for, and the ways the request can fail.

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

// Besides the six keys text mode shows, the reply holds "extra": 7, which appears only in the JSON
// form, and an errors list, which appears in neither.
constexpr char kInfoFullReply[] =
    R"({"product": "C64 Ultimate", "firmware_version": "3.12", "fpga_version": "121",
        "core_version": "1.45", "hostname": "c64u", "unique_id": "8D3F12",
        "extra": 7, "errors": []})";

struct InfoReplyCase {
  const char* name;
  const char* command;
  const char* reply;  // the device's JSON answer, status 200
  const char* text;   // standard output, text mode
  const char* json;   // standard output, --json
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const InfoReplyCase& c, std::ostream* os) { *os << c.name; }

class InfoReplyInProcessTest : public CommandTest,
                               public ::testing::WithParamInterface<InfoReplyCase> {};

TEST_P(InfoReplyInProcessTest, PrintsTheReply) {
  const InfoReplyCase& c = GetParam();
  // Only the about command uses /v1/version; every other case is routed to /v1/info.
  const std::string route = std::string(c.command) == "about" ? "/v1/version" : "/v1/info";
  device().On("GET", route, Reply::JSON(c.reply));

  // Each case runs twice against the same rule, first in text mode and then with --json.
  Ran text = Run({c.command});
  EXPECT_EQ(text.status, 0) << text;
  EXPECT_EQ(text.out, c.text);
  EXPECT_EQ(text.err, "");

  Ran json = RunJSON({c.command});
  EXPECT_EQ(json.status, 0) << json;
  EXPECT_EQ(json.out, c.json);
  EXPECT_EQ(json.err, "");

  // Two runs must produce exactly two GETs of the one route, with no further request in between.
  EXPECT_EQ(device().Seen(), Strings(2, "GET " + route));
  // GETs carry no body, so has_body stays false for every request.
  for (const SentRequest& request : device().Requests()) EXPECT_FALSE(request.has_body);
}

// AboutVersionNotText has a numeric version, so text mode falls back to listing the data's keys in
// sorted order. AboutNothing leaves the data empty, which prints nothing in text mode and {} under
// --json. InfoGapsLeftOut drops the numeric fpga_version and the empty hostname from the text
// lines but keeps both in the JSON.
INSTANTIATE_TEST_SUITE_P(
    Replies, InfoReplyInProcessTest,
    ::testing::Values(
        InfoReplyCase{"AboutVersion", "about", R"({"version": "0.1", "errors": []})",
                      "C64 Ultimate API version: 0.1\n", "{\n  \"version\": \"0.1\"\n}\n"},
        InfoReplyCase{"AboutVersionNotText", "about", R"({"version": 1.5, "build": "x"})",
                      "  build: x\n  version: 1.5\n",
                      "{\n  \"build\": \"x\",\n  \"version\": 1.5\n}\n"},
        InfoReplyCase{"AboutEmptyVersion", "about", R"({"version": "", "errors": []})",
                      "  version: \n", "{\n  \"version\": \"\"\n}\n"},
        InfoReplyCase{"AboutNothing", "about", R"({"errors": []})", "", "{}\n"},
        InfoReplyCase{"InfoFull", "info", kInfoFullReply,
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
        InfoReplyCase{"InfoGapsLeftOut", "info",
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
        InfoReplyCase{"InfoNoneOfTheKeys", "info", R"({"errors": [], "name": "x"})",
                      "C64 Ultimate Device Information\n\n", "{\n  \"name\": \"x\"\n}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply is served for every route, because the test installs it as the default reply.
struct InfoFailureCase {
  const char* name;
  const char* command;
  Reply reply;
  const char* err;   // standard error, text mode
  const char* json;  // standard output, --json
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const InfoFailureCase& c, std::ostream* os) { *os << c.name; }

class InfoFailureInProcessTest : public CommandTest,
                                 public ::testing::WithParamInterface<InfoFailureCase> {};

TEST_P(InfoFailureInProcessTest, ReportsAndExitsOne) {
  const InfoFailureCase& c = GetParam();
  // As the default reply, the failure applies whichever route the command calls, so one case shape
  // covers both about and info.
  device().SetDefaultReply(c.reply);

  Ran text = Run({c.command});
  EXPECT_EQ(text.status, 1) << text;
  EXPECT_EQ(text.out, "");
  // The error's own lines, then only hints (shown for Forbidden).
  EXPECT_EQ(text.err.rfind(c.err, 0), 0u) << text.err;
  // The min keeps substr's start within the string when standard error is shorter than expected;
  // otherwise substr would throw instead of letting the expectation above report the mismatch.
  const std::string rest = text.err.substr(std::min(text.err.size(), std::strlen(c.err)));
  EXPECT_TRUE(rest.empty() || rest.rfind("Hint: ", 0) == 0) << rest;
  // Only the Forbidden case earns a hint, from the password advice; every other case must end
  // right after the error lines.
  EXPECT_EQ(rest.empty(), std::string(c.name) != "InfoForbidden") << rest;

  Ran json = RunJSON({c.command});
  EXPECT_EQ(json.status, 1) << json;
  // Under --json the failure document goes to standard output and standard error stays empty, even
  // though the exit status is still 1.
  EXPECT_EQ(json.out, c.json);
  EXPECT_EQ(json.err, "");
}

// AboutDeviceErrorsWinOverVersion fails even though a version text came back: device errors take
// precedence. InfoUnknownRoutePage shows that a 404 HTML page becomes the single error "HTTP 404:
// 404 Not Found".
INSTANTIATE_TEST_SUITE_P(
    Failures, InfoFailureInProcessTest,
    ::testing::Values(
        InfoFailureCase{"AboutDeviceErrorsWinOverVersion", "about",
                        Reply::JSON(R"({"version": "0.1", "errors": ["busy", "try later"]})"),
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

using InfoTransportInProcessTest = CommandTest;

TEST_F(InfoTransportInProcessTest, NoReplyNamesTheCommandsFailure) {
  struct Case {
    const char* command;
    const char* message;
    const char* route;
  };
  // The misbehaviour is set as the default reply, so both routes close the connection without
  // answering.
  device().SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  for (const Case& c : {Case{"about", "Failed to get API version", "/v1/version"},
                        Case{"info", "Failed to get device info", "/v1/info"}}) {
    Ran run = Run({c.command});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    // The closed-connection text contains neither "refused" nor a timeout wording, so no
    // reachability hint follows and standard error ends after the detail line.
    EXPECT_EQ(run.err, std::string("✗ Error: ") + c.message + "\n  - HTTP request failed: Get \"" +
                           URL(c.route) + "\": the connection closed before a reply arrived\n");
  }
}

}  // namespace
}  // namespace kelvo::app::testing
