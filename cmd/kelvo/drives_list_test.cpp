// `drives list` in-process: the device's drive list rendered as text, and passed on as it is
// in JSON.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/drives_reply_for_test.h"
#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

using DrivesListJSONTest = CommandTest;

// "  Label:<filled to 18> value", as key-value lines read with colour off.
std::string DriveKV(const std::string& label, const std::string& value) {
  // Pads the label and its colon to 18 columns, and longer labels stay whole. For example, "Bus
  // ID:" is 7 characters, gets 11 spaces, then the separating space.
  std::string key = label + ":";
  key.resize(std::max<std::size_t>(key.size(), 18), ' ');
  return "  " + key + " " + value + "\n";
}

// The device's JSON body for GET /v1/drives, and the exact stdout expected from it.
struct DriveListCase {
  const char* name;
  const char* reply;
  std::string text;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const DriveListCase& c, std::ostream* os) { *os << c.name; }

class DrivesListTest : public CommandTest, public ::testing::WithParamInterface<DriveListCase> {};

// Extra words after `list` are accepted without complaint, and exactly one request is made.
TEST_P(DrivesListTest, RendersTheDrives) {
  device().On("GET", "/v1/drives", Reply::JSON(GetParam().reply));
  Ran run = Run({"drives", "list", "ignored", "words"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, GetParam().text);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(device().Seen(), std::vector<std::string>{"GET /v1/drives"});
}

// DeviceList uses the shared `kDrives` reply. The edge cases pin the rules: "enabled" counts only
// as boolean true, bus IDs print as integer parts (-1.5 as -1), and a string "8" is omitted. The
// "Partitions:" heading stays even when no entry survives, and non-map list elements or values are
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Replies, DrivesListTest,
    ::testing::Values(
        DriveListCase{
            "DeviceList", kDrives,
            "C64 Ultimate Drives\n\n"
            "a (Enabled ✓)\n\n" +
                DriveKV("Bus ID", "8") + DriveKV("Type", "1541") + DriveKV("ROM", "1541.rom") +
                DriveKV("Image", "games.d64") + DriveKV("Path", "/USB0/games/") +
                "\n"
                "b (Disabled ✗)\n\n" +
                DriveKV("Bus ID", "9") + DriveKV("Type", "1541") + DriveKV("ROM", "1541.rom") +
                "  No disk mounted\n"
                "\n"
                "IEC Drive (Disabled ✗)\n\n" +
                DriveKV("Bus ID", "11") + DriveKV("Type", "DOS emulation") +
                "  No disk mounted\n"
                "\n"
                "  Partitions:\n"
                "    [0] /USB0/\n"
                "    [1] /SD/\n"
                "\n" +
                DriveKV("Last Error", "73,U64IEC ULTIMATE DOS V1.1,00,00") +
                "\n"
                "Printer Emulation (Disabled ✗)\n\n" +
                DriveKV("Bus ID", "4") + "  No disk mounted\n\n"},
        DriveListCase{"EmptyList", R"({"drives": [], "errors": []})", "ℹ No drives found\n"},
        DriveListCase{"NoDrivesKey", R"({"errors": []})", "ℹ No drives found\n"},
        DriveListCase{"DrivesNotAList", R"({"drives": {"a": {"bus_id": 8}}})",
                      "ℹ No drives found\n"},
        DriveListCase{
            "EnabledOnlyWhenTrue",
            R"({"drives": [{"x": {"enabled": "true"}}, {"y": {}}, {"z": {"enabled": 1}}]})",
            "C64 Ultimate Drives\n\n"
            "x (Disabled ✗)\n\n  No disk mounted\n\n"
            "y (Disabled ✗)\n\n  No disk mounted\n\n"
            "z (Disabled ✗)\n\n  No disk mounted\n\n"},
        DriveListCase{"BusIdIntegerPart",
                      R"({"drives": [{"p": {"bus_id": 0}}, {"q": {"bus_id": 8.9}},
                                {"r": {"bus_id": -1.5}}, {"s": {"bus_id": "8"}}]})",
                      "C64 Ultimate Drives\n\n"
                      "p (Disabled ✗)\n\n" +
                          DriveKV("Bus ID", "0") + "  No disk mounted\n\n" + "q (Disabled ✗)\n\n" +
                          DriveKV("Bus ID", "8") + "  No disk mounted\n\n" + "r (Disabled ✗)\n\n" +
                          DriveKV("Bus ID", "-1") + "  No disk mounted\n\n" +
                          "s (Disabled ✗)\n\n  No disk mounted\n\n"},
        DriveListCase{"PathWithoutImage",
                      R"({"drives": [{"a": {"enabled": true, "image_file": "",
                                       "image_path": "/usb0/", "type": "", "rom": 5}}]})",
                      "C64 Ultimate Drives\n\na (Enabled ✓)\n\n  No disk mounted\n\n"},
        DriveListCase{"PartitionsWithoutUsableEntries",
                      R"({"drives": [{"softiec": {"partitions": [{"id": 1}, {"id": 2, "path": ""},
                                              {"id": "3", "path": "/x/"}, 7]}}]})",
                      "C64 Ultimate Drives\n\nsoftiec (Disabled ✗)\n\n  No disk mounted\n"
                      "\n  Partitions:\n\n"},
        DriveListCase{"EmptyPartitionsAndErrorLeftOut",
                      R"({"drives": [{"b": {"partitions": [], "last_error": ""}}]})",
                      "C64 Ultimate Drives\n\nb (Disabled ✗)\n\n  No disk mounted\n\n"},
        DriveListCase{"ElementsThatAreNoDrivesSkipped",
                      R"({"drives": [1, "x", null, {"a": 5, "b": {"bus_id": 9}}]})",
                      "C64 Ultimate Drives\n\nb (Disabled ✗)\n\n" + DriveKV("Bus ID", "9") +
                          "  No disk mounted\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply's data is printed as JSON with its keys sorted, so bus_id comes before enabled. The
// "errors" key is absent from the output and null values are kept. A reply with only "errors"
// prints "{}".
TEST_F(DrivesListJSONTest, PrintsTheReplyAsItIs) {
  struct Case {
    const char* reply;
    const char* json;
  };
  const Case cases[] = {
      {R"({"drives": [{"a": {"enabled": true, "bus_id": 8}}], "errors": [], "extra": null})",
       "{\n  \"drives\": [\n    {\n      \"a\": {\n        \"bus_id\": 8,\n"
       "        \"enabled\": true\n      }\n    }\n  ],\n  \"extra\": null\n}\n"},
      {R"({"errors": []})", "{}\n"},
  };
  for (const Case& c : cases) {
    // Each case registers its own answer for the same route before running.
    device().On("GET", "/v1/drives", Reply::JSON(c.reply));
    Ran run = Run({"drives", "list", "--json"});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, c.json);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace kelvo::app::testing
