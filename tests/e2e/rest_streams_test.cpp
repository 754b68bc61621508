// The REST side of scripting kelvo: uploads from standard input, the device's upload limit,
// Ctrl-C during an upload, the --verbose trace beside --json output, and replies that are
// not what the device sends.

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_commands.h"

namespace kelvo::testing {
namespace {

using RestStreamsTest = DeviceCommandTest;

// This is 16 MiB, or 16777216 bytes. One byte over it gives the 16777217 that the refusal message
// below quotes.
constexpr std::uint64_t kLimit = 16 * 1024 * 1024;

// "-" in place of a file name makes each upload command read standard input. The recorded request
// must go to that command's target and carry exactly the piped bytes as a complete body.
TEST_F(RestStreamsTest, UploadCommandsReadStandardInputForDash) {
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  // The length is passed explicitly because the bytes contain NULs. Built from a plain C string,
  // the std::string would end at the first 0x00.
  const std::string program("\x01\x08\x0b\x08\x00\x00\x9e", 7);
  for (const Case& c : std::vector<Case>{
           {{"runners", "run-prg-upload", "-"}, "/v1/runners:run_prg"},
           {{"drives", "mount-upload", "a", "-", "--type", "d64"}, "/v1/drives/a:mount?type=d64"},
           {{"machine", "write-mem-file", "0400", "-"}, "/v1/machine:writemem?address=0400"},
       }) {
    SCOPED_TRACE(c.target);
    RunResult run = Run(c.args, {.stdin_text = program});
    EXPECT_EQ(run.status, 0) << run;
    RecordedRequest request = device.LastRequest();
    EXPECT_EQ(request.method + " " + request.target, "POST " + c.target);
    EXPECT_EQ(request.body, program);
    EXPECT_TRUE(request.complete);
  }
}

// 300 piped bytes must be reported back as data.size of 300 in the JSON output.
TEST_F(RestStreamsTest, WriteMemFileReportsWhatWasSent) {
  RunResult sent = Run({"machine", "write-mem-file", "c000", "-", "--json"},
                       {.stdin_text = std::string(300, 'x')});
  EXPECT_EQ(ParseOut(sent)["data"]["size"], 300) << sent;
}

// The file is one byte over the limit. It must be refused from its size alone: the error names
// both sizes and points to `kelvo fs upload`, and no request at all reaches the device.
TEST_F(RestStreamsTest, AFileLargerThanTheDeviceKeepsIsRefusedBeforeSending) {
  sandbox.work().WriteFile("big.d64", std::string(kLimit + 1, 'd'));
  RunResult run = Run({"drives", "mount-upload", "a", "big.d64"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("big.d64 (16777217 bytes) is larger than the 16777216 bytes (16 MiB)"),
            std::string::npos)
      << run;
  EXPECT_NE(run.err.find("`kelvo fs upload`"), std::string::npos) << run;
  EXPECT_EQ(device.RequestCount(), 0u);
}

// The size of standard input is not known before sending, so the cut-off happens during the
// upload. Each recorded request must therefore be incomplete. The loop passes trivially if no
// request was recorded.
TEST_F(RestStreamsTest, AStreamPastTheLimitIsCutOffWithoutAWholeBody) {
  device.SetBodyMode(BodyMode::kDigest);
  RunResult run =
      Run({"runners", "run-prg-upload", "-"}, {.stdin_text = std::string(kLimit + 100000, 's')});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("standard input is larger than the 16777216 bytes"), std::string::npos)
      << run;
  for (const RecordedRequest& request : device.Requests()) EXPECT_FALSE(request.complete);
}

// The name labels the case in test names and logs. The status is the exit status expected for the
// signal, 128 plus its number: SIGINT 2 gives 130, and SIGTERM 15 gives 143.
struct SignalCase {
  const char* name;
  int number;
  int status;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// This combines the device fixture with a SignalCase parameter, so both signals run the same test
// body.
class RestStopTest : public RestStreamsTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RestStopTest, AnInterruptedUploadEndsWithoutAWholeBody) {
  const auto start = std::chrono::steady_clock::now();
  // Standard input stays open, so the upload is still going when the signal comes; the wait
  // leaves a sanitizer build time to start and set up its handlers first.
  RunResult run =
      Run({"drives", "mount-upload", "a", "-", "--type", "d64"},
          {.stdin_text = std::string(5000, 'u'),
           .signal_when =
               [start] {
                 return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500);
               },
           .signal = GetParam().number});
  // An interrupted upload must leave exactly one line on stderr, mentioning "interrupted", and
  // print nothing to stdout.
  EXPECT_EQ(run.status, GetParam().status) << run;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run;
  EXPECT_EQ(run.out, "");
  for (const RecordedRequest& request : device.Requests()) EXPECT_FALSE(request.complete);
}

INSTANTIATE_TEST_SUITE_P(Signals, RestStopTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

// The --verbose trace must go to stderr only, as request and response lines. This leaves stdout
// parseable as the plain JSON status.
TEST_F(RestStreamsTest, TheVerboseTraceLeavesJSONOutputWhole) {
  RunResult run = Run({"machine", "reset", "--verbose", "--json"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(ParseOut(run), StatusJSON("Machine reset successfully"));
  EXPECT_EQ(run.err,
            "→ PUT " + URL("/v1/machine:reset") + "\n← 200 OK\n  Response: {\"errors\":[]}\n");
}

// A 200 reply whose body is HTML must not count as success. The error quotes the body it could not
// read as a JSON object.
TEST_F(RestStreamsTest, AnotherServersPageIsNoSuccess) {
  device.SetDefaultReply(Reply::Raw("<html><body>It works!</body></html>", 200, "text/html"));
  RunResult run = Run({"machine", "reset"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(
      run.err.find(R"(the reply is not a JSON object: "<html><body>It works!</body></html>")"),
      std::string::npos)
      << run;
}

// Seventy nested arrays exceed the 64-level limit. Under RunJSON the error is expected on stdout
// rather than stderr.
TEST_F(RestStreamsTest, NestingBeyondTheLimitIsAnError) {
  device.SetDefaultReply(
      Reply::JSON("{\"a\": " + std::string(70, '[') + std::string(70, ']') + ", \"errors\": []}"));
  RunResult run = RunJSON({"machine", "reset"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("nests deeper than 64 levels"), std::string::npos) << run;
}

}  // namespace
}  // namespace kelvo::testing
