// The `drives` commands through the built program against the test device: a device that is
// not there, the trace of the drive look-up and the request, and colour on a terminal. The
// requests, outputs, refusals and failures of every command are tested in-process
// (cmd/kelvo/drives_test.cpp).

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"

namespace kelvo::testing {
namespace {

TEST(DrivesTransportTest, NothingListening) {
  Sandbox sandbox;
  const std::string port = std::to_string(ClosedPort());
  RunResult run = sandbox.Run({"--host", "127.0.0.1", "--port", port, "drives", "unmount", "8"});
  EXPECT_EQ(run.status, 1) << run;
  // The drive number is looked up first; that failure ends the command.
  const std::string head =
      "✗ Error: Failed to unmount disk\n  - HTTP request failed: Get "
      "\"http://127.0.0.1:" +
      port + "/v1/drives\": ";
  EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
}

TEST(DrivesVerboseTest, TracesTheLookUpAndTheRequest) {
  DeviceSession session;
  const std::string list = R"({"drives": [{"a": {"bus_id": 8}}], "errors": []})";
  session.device.On("GET", "/v1/drives", Reply::JSON(list));
  RunResult run = session.Run({"--verbose", "drives", "unmount", "8"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "→ GET " + session.URL("/v1/drives") + "\n← 200 OK\n  Response: " + list +
                         "\n→ PUT " + session.URL("/v1/drives/a:remove") +
                         "\n← 200 OK\n  Response: {\"errors\":[]}\n");
  EXPECT_EQ(run.out, "✓ Disk unmounted from drive 8\n");
}

// "  Label:<filled to 18> value", as key-value lines read with colour off.
std::string KV(const std::string& label, const std::string& value) {
  std::string key = label + ":";
  key.resize(std::max<std::size_t>(key.size(), 18), ' ');
  return "  " + key + " " + value + "\n";
}

TEST(DrivesListColourTest, PlainLinesStayPlainOnATerminal) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives",
                    Reply::JSON(R"({"drives": [{"a": {"enabled": true, "bus_id": 8}}]})"));
  RunResult run = session.Run({"drives", "list"}, {.terminal = true});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("\x1b["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  No disk mounted\n"), std::string::npos) << run.out;
  RunResult plain = session.Run({"drives", "list", "--no-color"}, {.terminal = true});
  EXPECT_EQ(plain.out, "C64 Ultimate Drives\n\na (Enabled ✓)\n\n" + KV("Bus ID", "8") +
                           "  No disk mounted\n\n");
}

// Standard error is a pipe here though standard output is a terminal: the error stays plain.
TEST(DrivesListColourTest, ErrorsColouredOnlyOnATerminalOfTheirOwn) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives", Reply::Errors({"Busy"}, 500));
  RunResult run = session.Run({"drives", "list"}, {.terminal = true});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "✗ Error: API returned errors\n  - Busy\n");
}

}  // namespace
}  // namespace kelvo::testing
