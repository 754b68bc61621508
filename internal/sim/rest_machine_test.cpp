// Memory by DMA over HTTP: writemem (hex text and uploads) and readmem really change and
// read the 64 KiB, with the device's limits and texts; the debug register; machine actions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;

class RestMachineTest : public RestFixture {};

TEST_F(RestMachineTest, WrittenBytesAreReadBackRaw) {
  HTTPReply write = Send("PUT", "/v1/machine:writemem?address=C000&data=0102A0fF");
  ASSERT_EQ(write.status, 200) << write;
  EXPECT_EQ(write.JSON()["address"], "C000-C003");
  HTTPReply read = Send("GET", "/v1/machine:readmem?address=0xc000&length=4");
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(read.body, std::string("\x01\x02\xA0\xFF", 4));
}

TEST_F(RestMachineTest, ReadLengthDefaultsTo256AndMayReachTheTop) {
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=1000").body.size(), 256u);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0&length=65536").body.size(), 65536u);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=FFFF&length=1").body.size(), 1u);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0&length=0x10").body.size(), 16u);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0&length=010").body.size(), 8u);
  HTTPReply empty = Send("GET", "/v1/machine:readmem?address=0&length=0");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
}

TEST_F(RestMachineTest, FreshMachineShowsTheReadyScreen) {
  const std::string screen = Send("GET", "/v1/machine:readmem?address=0400&length=1000").body;
  // "READY." in screen codes on the sixth line.
  EXPECT_EQ(screen.substr(5 * 40, 6), std::string("\x12\x05\x01\x04\x19\x2E"));
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=D020&length=2").body, "\xFE\xF6");
}

TEST_F(RestMachineTest, MemoryRefusals) {
  struct Case {
    std::string method;
    std::string target;
    std::string error;
  };
  const Case cases[] = {
      {"GET", "/v1/machine:readmem?address=10000", "Invalid address"},
      {"GET", "/v1/machine:readmem?address=-1", "Invalid address"},
      {"GET", "/v1/machine:readmem?address=0&length=65537", "Invalid length"},
      {"GET", "/v1/machine:readmem?address=FFFF&length=2", "Memory read exceeds location $FFFF"},
      {"PUT", "/v1/machine:writemem?address=FFFF&data=0102", "Memory write exceeds location $FFFF"},
      {"PUT",
       "/v1/machine:writemem?address=0&data=", "Use this API call to write at least one byte!"},
      {"PUT", "/v1/machine:writemem?address=0&data=01zz", "Invalid char 'z' at position 2."},
      {"PUT", "/v1/machine:writemem?address=0&data=" + std::string(258, '0'),
       "Maximum length of 128 bytes exceeded. Consider using POST method with attachment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HTTPReply reply = Send(c.method, c.target);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.headers["content-type"], "application/json");
    EXPECT_EQ(reply.Errors(), Errors{c.error});
  }
  // 128 bytes is the most a query may carry; an odd last digit is ignored.
  EXPECT_EQ(
      Send("PUT", "/v1/machine:writemem?address=0&data=" + std::string(256, 'a') + "b").status,
      200);
}

TEST_F(RestMachineTest, UploadedWritesTakeUpTo64KiB) {
  std::string block(4096, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  HTTPReply write = Post("/v1/machine:writemem?address=2000", block);
  ASSERT_EQ(write.status, 200) << write;
  EXPECT_EQ(write.JSON()["address"], "2000-2FFF");
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=2000&length=4096").body, block);

  EXPECT_EQ(Post("/v1/machine:writemem?address=0", std::string(65536, 'x')).status, 200);
  HTTPReply over = Post("/v1/machine:writemem?address=1", std::string(65536, 'x'));
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.Errors(), Errors{"Memory write exceeds location $FFFF"});
  // Only the first 64 KiB of an attachment count.
  EXPECT_EQ(Post("/v1/machine:writemem?address=0", std::string(65537, 'x')).status, 200);
  HTTPReply empty = Post("/v1/machine:writemem?address=0", "");
  EXPECT_EQ(empty.status, 404);
  EXPECT_EQ(empty.Errors(), Errors{"Could not read data from attachment"});
}

TEST_F(RestMachineTest, DebugRegisterIsReadAndWrittenInHex) {
  EXPECT_EQ(Send("GET", "/v1/machine:debugreg").JSON()["value"], "00");
  HTTPReply set = Send("PUT", "/v1/machine:debugreg?value=0x1a5");
  EXPECT_EQ(set.JSON()["value"], "A5");
  EXPECT_EQ(Send("GET", "/v1/machine:debugreg").JSON()["value"], "A5");
}

TEST_F(RestMachineTest, ResetKeepsAProgramRebootClearsIt) {
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=C000&data=EAEA").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0400&data=0102").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:reset").status, 200);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=C000&length=2").body, "\xEA\xEA");
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0400&length=2").body, "  ");
  ASSERT_EQ(Send("PUT", "/v1/machine:reboot").status, 200);
  EXPECT_NE(Send("GET", "/v1/machine:readmem?address=C000&length=2").body, "\xEA\xEA");
}

TEST_F(RestMachineTest, PauseResumeAndMenuChangeTheMachineState) {
  ASSERT_EQ(Send("PUT", "/v1/machine:pause").status, 200);
  {
    std::lock_guard lock(device().mutex);
    EXPECT_TRUE(device().machine.paused);
  }
  ASSERT_EQ(Send("PUT", "/v1/machine:resume").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:menu_button").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:poweroff").status, 200);
  std::lock_guard lock(device().mutex);
  EXPECT_FALSE(device().machine.paused);
  EXPECT_FALSE(device().machine.powered);
}

TEST_F(RestMachineTest, MenuScreenIsThereWhileTheMenuIs) {
  HTTPReply none = Send("GET", "/v1/machine:menu_screen");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.Errors(), Errors{"Menu screen unavailable."});
  ASSERT_EQ(Send("PUT", "/v1/machine:menu_button").status, 200);
  HTTPReply screen = Send("GET", "/v1/machine:menu_screen");
  ASSERT_EQ(screen.status, 200);
  EXPECT_EQ(screen.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(screen.headers["content-disposition"], "attachment");
  ASSERT_EQ(screen.body.size(), 2000u);
  // The title in screen codes, then a colour byte per cell.
  EXPECT_NE(screen.body.substr(0, 40).find("*** \x0b\x05\x0c\x16\x0f-\x13\x09\x0d ***"),
            std::string::npos);
  // The firmware below it, and the storage's top folders as the file browser lists them.
  const auto codes = [](std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 1);
    }
    return text;
  };
  EXPECT_NE(screen.body.substr(40, 40).find(codes("FIRMWARE 3.15")), std::string::npos);
  EXPECT_EQ(screen.body.substr(3 * 40, 40),
            codes(" SD" + std::string(28, ' ') + "DIR" + std::string(6, ' ')));
  EXPECT_EQ(screen.body.substr(4 * 40, 40),
            codes(" USB0" + std::string(26, ' ') + "DIR" + std::string(6, ' ')));
  EXPECT_EQ(screen.body[1000 + 3 * 40 + 1], '\x0f');  // light grey
}

TEST_F(RestMachineTest, InputShowsNothingHeld) {
  HTTPReply reply = Send("GET", "/v1/machine:input");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.JSON(), nlohmann::json::parse(R"({"keyboard": {"inputs": []},
      "joysticks": [{"port": 1, "inputs": []}, {"port": 2, "inputs": []}], "errors": []})"));
}

TEST_F(RestMachineTest, RoutesOf315AreUnknownToTheReleaseBefore) {
  DeviceOptions options;
  options.firmware.version = FirmwareVersion::k3_14;
  Restart(options);
  ASSERT_EQ(Send("PUT", "/v1/machine:menu_button").status, 200);
  for (const std::string target : {"/v1/machine:menu_screen", "/v1/machine:input"}) {
    SCOPED_TRACE(target);
    HTTPReply reply = Send("GET", target);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "");
  }
  EXPECT_EQ(Send("GET", "/v1/info").JSON()["firmware_version"], "3.14");
}

}  // namespace
}  // namespace kelvo::sim::testing
