// Memory by DMA over HTTP: writemem (hex text and uploads) and readmem really change and
// read the 64 KiB, with the device's limits and texts; the debug register; machine actions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;

// Adds nothing to RestFixture. The tests below reach the device only through the fixture's HTTP
// helpers (Send, Post, RawExchange) and, under its mutex, through device().
class RestMachineTest : public RestFixture {};

TEST_F(RestMachineTest, WrittenBytesAreReadBackRaw) {
  // The hex text has no 0x prefix and mixes cases ("A0fF"). Four bytes written at $C000 are
  // reported as the inclusive range C000-C003.
  HTTPReply write = Send("PUT", "/v1/machine:writemem?address=C000&data=0102A0fF");
  ASSERT_EQ(write.status, 200) << write;
  EXPECT_EQ(write.JSON()["address"], "C000-C003");
  // The 0x prefix and lowercase digits are accepted here too. The reply carries the raw bytes, not
  // JSON.
  HTTPReply read = Send("GET", "/v1/machine:readmem?address=0xc000&length=4");
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(read.body, std::string("\x01\x02\xA0\xFF", 4));
}

TEST_F(RestMachineTest, ReadLengthDefaultsTo256AndMayReachTheTop) {
  // Without `length` a read returns 256 bytes.
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=1000").body.size(), 256u);
  // 65536 bytes from $0000 end exactly at $FFFF, so the full 64 KiB is allowed.
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0&length=65536").body.size(), 65536u);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=FFFF&length=1").body.size(), 1u);
  // The address is read as hex without any prefix, but the length is decimal unless prefixed:
  // "0x10" gives 16 and a leading zero means octal, so "010" gives 8.
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0&length=0x10").body.size(), 16u);
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0&length=010").body.size(), 8u);
  // A zero length is not refused: it gives status 200 with an empty body.
  HTTPReply empty = Send("GET", "/v1/machine:readmem?address=0&length=0");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
}

TEST_F(RestMachineTest, FreshMachineShowsTheReadyScreen) {
  // The 1000 bytes from $0400 are 25 rows of 40 screen cells, and row r starts at offset r * 40.
  const std::string screen = Send("GET", "/v1/machine:readmem?address=0400&length=1000").body;
  // "READY." in screen codes on the sixth line.
  EXPECT_EQ(screen.substr(5 * 40, 6), std::string("\x12\x05\x01\x04\x19\x2E"));
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=D020&length=2").body, "\xFE\xF6");
}

// Every case must fail with status 400, a JSON content type and exactly one error text.
TEST_F(RestMachineTest, MemoryRefusals) {
  struct Case {
    std::string method;
    std::string target;
    std::string error;
  };
  // Worked limits: address 10000 is one past $FFFF. Length 65537 is one more than 64 KiB. Reading
  // 2 bytes at FFFF, or writing "0102" there, would reach $10000. The 'z' is reported at position
  // 2, counted from zero in the hex text. 258 hex digits make 129 bytes, one over the limit.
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
    // The cases share one loop, so each failure is labelled with its target.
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
  // i * 7, truncated to a byte, fills the block with a varied pattern, so a misplaced or dropped
  // byte would show on read-back.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  // An upload has no 128-byte cap. 4096 bytes at $2000 end at $2000 + 4096 - 1 = $2FFF.
  HTTPReply write = Post("/v1/machine:writemem?address=2000", block);
  ASSERT_EQ(write.status, 200) << write;
  EXPECT_EQ(write.JSON()["address"], "2000-2FFF");
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=2000&length=4096").body, block);

  // 65536 bytes fill $0000-$FFFF exactly. The same length starting at address 1 would end at
  // $10000 and is refused.
  EXPECT_EQ(Post("/v1/machine:writemem?address=0", std::string(65536, 'x')).status, 200);
  HTTPReply over = Post("/v1/machine:writemem?address=1", std::string(65536, 'x'));
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.Errors(), Errors{"Memory write exceeds location $FFFF"});
  // Only the first 64 KiB of an attachment count.
  EXPECT_EQ(Post("/v1/machine:writemem?address=0", std::string(65537, 'x')).status, 200);
  // An empty attachment gives 404, not 400, and has its own error text.
  HTTPReply empty = Post("/v1/machine:writemem?address=0", "");
  EXPECT_EQ(empty.status, 404);
  EXPECT_EQ(empty.Errors(), Errors{"Could not read data from attachment"});
}

TEST_F(RestMachineTest, DebugRegisterIsReadAndWrittenInHex) {
  // A fresh device reads the register as "00".
  EXPECT_EQ(Send("GET", "/v1/machine:debugreg").JSON()["value"], "00");
  // 0x1a5 is wider than a byte. Only the low byte A5 is kept, and it is answered as two uppercase
  // hex digits.
  HTTPReply set = Send("PUT", "/v1/machine:debugreg?value=0x1a5");
  EXPECT_EQ(set.JSON()["value"], "A5");
  EXPECT_EQ(Send("GET", "/v1/machine:debugreg").JSON()["value"], "A5");
}

TEST_F(RestMachineTest, ResetsKeepMemoryAndLetHeldKeysGoAsTheDeviceDoes) {
  // One row per action, giving which of three markers survive it.
  struct Case {
    std::string action;
    bool keeps_ram;        // a program at $C000
    std::string cbm80;     // the byte at $8005 afterwards (0xC2 of "CBM80" at $8004)
    bool keeps_held_keys;  // keys pressed by machine:input
  };
  const Case cases[] = {
      {"reset", true, "\xC2", false},
      {"reboot", true, std::string(1, '\0'), false},
      {"poweroff", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Each action starts from a freshly restarted device, so what one action leaves behind cannot
    // affect the next.
    Restart(DeviceOptions());
    ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=C000&data=EAEA").status, 200);
    ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=8004&data=C3C2CD3830").status, 200);
    // Non-space bytes in the first two screen cells make a later clearing of the screen visible.
    ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0400&data=0102").status, 200);
    const std::string press =
        R"({"events": [{"kind": "keyboard", "transition": "press", "inputs": ["ctrl"]}]})";
    // The press goes through RawExchange so that the JSON body is framed by its own Content-Length
    // header.
    ASSERT_EQ(RawExchange(port_,
                          "POST /v1/machine:input HTTP/1.1\r\nContent-Type: "
                          "application/json\r\nContent-Length: " +
                              std::to_string(press.size()) + "\r\n\r\n" + press)
                  .status,
              200);
    // The action route is named directly after "machine:".
    ASSERT_EQ(Send("PUT", "/v1/machine:" + c.action).status, 200);
    const std::string program = Send("GET", "/v1/machine:readmem?address=C000&length=2").body;
    EXPECT_EQ(program == "\xEA\xEA", c.keeps_ram);
    // Poweroff's row has an empty cbm80, so the checks at $8005 and on the screen run only after
    // reset and reboot.
    if (!c.cbm80.empty()) {
      EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=8005&length=1").body, c.cbm80);
      // The screen is cleared as the KERNAL starts again.
      EXPECT_EQ(Send("GET", "/v1/machine:readmem?address=0400&length=2").body, "  ");
    }
    const nlohmann::json held = Send("GET", "/v1/machine:input").JSON()["keyboard"]["inputs"];
    // Only poweroff leaves ctrl held. Reset and reboot come back with no keys held.
    EXPECT_EQ(held == nlohmann::json::array({"ctrl"}), c.keeps_held_keys) << held;
  }
}

TEST_F(RestMachineTest, PauseResumeAndMenuChangeTheMachineState) {
  ASSERT_EQ(Send("PUT", "/v1/machine:pause").status, 200);
  {
    // Device state is read directly only while device().mutex is held. The block scope releases
    // the lock before the next request is sent.
    std::lock_guard lock(device().mutex);
    EXPECT_TRUE(device().machine.paused);
  }
  ASSERT_EQ(Send("PUT", "/v1/machine:resume").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:menu_button").status, 200);
  // After resume, the menu button and poweroff, the machine is neither paused nor powered.
  ASSERT_EQ(Send("PUT", "/v1/machine:poweroff").status, 200);
  std::lock_guard lock(device().mutex);
  EXPECT_FALSE(device().machine.paused);
  EXPECT_FALSE(device().machine.powered);
}

TEST_F(RestMachineTest, MenuScreenIsThereWhileTheMenuIs) {
  HTTPReply none = Send("GET", "/v1/machine:menu_screen");
  // With the menu closed, this route gives a JSON 404 with an error text, not the bare 404 of an
  // unknown route.
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.Errors(), Errors{"Menu screen unavailable."});
  ASSERT_EQ(Send("PUT", "/v1/machine:menu_button").status, 200);
  HTTPReply screen = Send("GET", "/v1/machine:menu_screen");
  ASSERT_EQ(screen.status, 200);
  EXPECT_EQ(screen.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(screen.headers["content-disposition"], "attachment");
  // 1000 characters come first, then 1000 colours; the colour of cell i is at offset 1000 + i.
  ASSERT_EQ(screen.body.size(), 2000u);
  // The firmware's font: ASCII. The title is Ident's menu header, in white.
  const std::string title = "*** C64 Ultimate (sim) (V1.45) 3.15 ***";
  ASSERT_EQ(title.size(), 39u);  // centred in 40 columns: from the first
  EXPECT_EQ(screen.body.substr(0, 40), title + " ");
  EXPECT_EQ(screen.body[1000], '\x01');
  // Lines of frame pieces in light grey; the path written over the lower one.
  EXPECT_EQ(screen.body.substr(40, 40), std::string(40, '\x02'));
  EXPECT_EQ(screen.body.substr(1000 + 40, 40), std::string(40, '\x0f'));
  EXPECT_EQ(screen.body.substr(24 * 40, 2), "/\x02");
  // The storage's top folders, the first under the selection bar (bit 7), colour cyan on
  // black (foreground | background << 4).
  std::string selected = "SD" + std::string(29, ' ') + "DIR" + std::string(6, ' ');
  // Bit 7 is set on all 40 cells of the row, spaces included.
  for (char& c : selected) c = static_cast<char>(c | 0x80);
  EXPECT_EQ(screen.body.substr(2 * 40, 40), selected);
  // The second folder is not selected, so none of its bytes has bit 7 set.
  EXPECT_EQ(screen.body.substr(3 * 40, 40),
            "USB0" + std::string(27, ' ') + "DIR" + std::string(6, ' '));
  EXPECT_EQ(screen.body[1000 + 3 * 40], '\x03');
}

TEST_F(RestMachineTest, InputShowsNothingHeld) {
  HTTPReply reply = Send("GET", "/v1/machine:input");
  ASSERT_EQ(reply.status, 200);
  // A fresh device holds nothing on the keyboard or on either joystick port, and reports no
  // errors.
  EXPECT_EQ(reply.JSON(), nlohmann::json::parse(R"({"keyboard": {"inputs": []},
      "joysticks": [{"port": 1, "inputs": []}, {"port": 2, "inputs": []}], "errors": []})"));
}

TEST_F(RestMachineTest, RoutesOf315AreUnknownToTheReleaseBefore) {
  DeviceOptions options;
  options.firmware.version = FirmwareVersion::k3_14;
  Restart(options);
  // The menu is opened on 3.14 as well. The 404s below therefore come from the routes being
  // unknown, not from a closed menu.
  ASSERT_EQ(Send("PUT", "/v1/machine:menu_button").status, 200);
  for (const std::string target : {"/v1/machine:menu_screen", "/v1/machine:input"}) {
    SCOPED_TRACE(target);
    HTTPReply reply = Send("GET", target);
    EXPECT_EQ(reply.status, 404);
    // The bare 404 has an empty body, unlike the JSON 404 given by 3.15 while the menu is closed.
    EXPECT_EQ(reply.body, "");
  }
  EXPECT_EQ(Send("GET", "/v1/info").JSON()["firmware_version"], "3.14");
}

}  // namespace
}  // namespace kelvo::sim::testing
