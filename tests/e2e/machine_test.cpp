// The machine commands through the built program against the test device: memory read back
// into a file and onto standard output. Every command's request, output and failures are
// tested in-process (cmd/kelvo/machine_test.cpp).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_commands.h"

namespace kelvo::testing {
namespace {

using MachineTest = DeviceCommandTest;

// --output saves the bytes as they arrived: in a file replaced only when complete, or on
// standard output for "-".
TEST_F(MachineTest, ReadMemOutputSavesTheRawBytes) {
  const std::string memory("\x00\x01\xFF\r\n", 5);
  device.On("GET", "/v1/machine:readmem", Reply::Raw(memory));
  sandbox.work().WriteFile("screen.bin", "old content that is longer");

  RunResult saved = Run({"machine", "read-mem", "0400", "--length", "5", "-o", "screen.bin"});
  EXPECT_EQ(saved.status, 0) << saved;
  EXPECT_EQ(saved.out, "✓ Saved 5 bytes from $0400 to screen.bin\n");
  EXPECT_EQ(sandbox.work().ReadFile("screen.bin"), memory);

  RunResult raw = Run({"machine", "read-mem", "0400", "--length", "5", "--output", "-"});
  EXPECT_EQ(raw.status, 0) << raw;
  EXPECT_EQ(raw.out, memory);
  EXPECT_EQ(raw.err, "");

  RunResult json = RunJSON({"machine", "read-mem", "0400", "--length", "5", "-o", "new.bin"});
  EXPECT_EQ(ParseOut(json), StatusJSON("Saved 5 bytes from $0400 to new.bin"));
  EXPECT_EQ(sandbox.work().ReadFile("new.bin"), memory);
}

}  // namespace
}  // namespace kelvo::testing
