// The runners commands through the built program against the test device: an upload as it
// travels and the verbose trace. Every command's request, message and failures are tested
// in-process (cmd/kelvo/runners_test.cpp).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_commands.h"

namespace kelvo::testing {
namespace {

using RunnersTest = DeviceCommandTest;

TEST_F(RunnersTest, AnUploadIsStreamedChunked) {
  sandbox.work().WriteFile("games/elite.prg", std::string("\x01\x08\x00", 3));
  RunResult run = Run({"runners", "run-prg-upload", "games/elite.prg"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Uploaded and running: elite.prg\n");
  ASSERT_EQ(device.RequestCount(), 1u);
  const RecordedRequest request = device.LastRequest();
  EXPECT_EQ(request.method + " " + request.target, "POST /v1/runners:run_prg");
  EXPECT_EQ(request.body, std::string("\x01\x08\x00", 3));
  EXPECT_TRUE(request.chunked);
  EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
}

TEST_F(RunnersTest, VerboseTracesTheRequest) {
  RunResult run = Run({"runners", "run-crt", "/usb0/a.crt", "--verbose"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "→ PUT " + device.BaseURL() + "/v1/runners:run_crt?file=%2Fusb0%2Fa.crt\n" +
                         "← 200 OK\n  Response: {\"errors\":[]}\n");
  EXPECT_EQ(run.out, "✓ Starting cartridge: a.crt\n");
}

}  // namespace
}  // namespace kelvo::testing
