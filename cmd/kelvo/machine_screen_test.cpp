// machine screen and machine menu in-process: where the screen is read from for each setup of
// the video chip, the text and colours shown, --wait-for, and the failures.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/memory_machine_for_test.h"
#include "cmd/kelvo/screen_view.h"
#include "internal/output/color.h"

namespace kelvo::app::testing {
namespace {

using ScreenTest = MachineCommandTest;

// The register read runs from $D011 for 3312 bytes, which is $D011 + $0CF0 = $DD01. It takes the
// video chip's registers, colour memory from $D800 and CIA 2's port at $DD00 in one request.
const std::string kRegisterRead = "GET /v1/machine:readmem?address=D011&length=3312";

TEST_F(ScreenTest, PlainTextFromTwoReads) {
  machine().PutLine(1, "    **** COMMODORE 64 BASIC V2 ****");
  machine().PutLine(5, "READY.");
  machine().memory[0x0400 + 6 * 40] = 0xA0;  // the cursor: a reverse space
  const Ran run = Run({"machine", "screen"});
  ASSERT_EQ(run.status, 0) << run;
  std::string expected = "\n    **** COMMODORE 64 BASIC V2 ****\n\n\n\nREADY.\n█\n";
  expected += std::string(18, '\n');
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(machine().Seen(),
            (Strings{kRegisterRead, "GET /v1/machine:readmem?address=0400&length=1000"}));
}

// Each case sets all four registers, so the cases do not depend on each other's leftovers. Only
// the listed fields are checked.
TEST_F(ScreenTest, WhereTheVideoChipLooks) {
  struct Case {
    const char* name;
    std::uint8_t dd00, d011, d016, d018;
    std::string screen_read;  // empty: no second read
    nlohmann::json fields;
  };
  // Bank is the inverse of $DD00's low two bits: $97 gives bank 0 and $94 gives bank 3. $D018's
  // high nibble times $400 places the screen, so $15 gives $0400, and $25 in bank 1 gives $4000 +
  // $0800 = $4800. Bits 1 to 3 times $400 give the character set, so $15 gives $1000 and $17 gives
  // $1800.
  const Case cases[] = {
      {"power-on",
       0x97,
       0x1B,
       0xC8,
       0x15,
       "0400",
       {{"mode", "text"},
        {"bank", 0},
        {"screen_address", "$0400"},
        {"charset", "upper case/graphics"},
        {"charset_address", "$1000"}}},
      {"lower case",
       0x97,
       0x1B,
       0xC8,
       0x17,
       "0400",
       {{"charset", "lower/upper case"}, {"charset_address", "$1800"}}},
      {"bank 1 has no character ROM",
       0x96,
       0x1B,
       0xC8,
       0x25,
       "4800",
       {{"bank", 1},
        {"screen_address", "$4800"},
        {"charset", "custom"},
        {"charset_address", "$5000"}}},
      {"bank 2 sees it again",
       0x95,
       0x1B,
       0xC8,
       0x05,
       "8000",
       {{"bank", 2}, {"screen_address", "$8000"}, {"charset", "upper case/graphics"}}},
      {"bank 3", 0x94, 0x1B, 0xC8, 0x35, "CC00", {{"bank", 3}, {"screen_address", "$CC00"}}},
      {"multicolor text", 0x97, 0x1B, 0xD8, 0x15, "0400", {{"mode", "multicolor text"}}},
      {"extended color", 0x97, 0x5B, 0xC8, 0x15, "0400", {{"mode", "extended color text"}}},
      {"bitmap",
       0x97,
       0x3B,
       0xC8,
       0x18,
       "",
       {{"mode", "bitmap"}, {"bitmap_address", "$2000"}, {"lines", nlohmann::json::array()}}},
      {"multicolor bitmap",
       0x97,
       0x3B,
       0xD8,
       0x10,
       "",
       {{"mode", "multicolor bitmap"}, {"bitmap_address", "$0000"}}},
      {"invalid", 0x97, 0x7B, 0xC8, 0x15, "", {{"mode", "invalid"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine().memory[0xDD00] = c.dd00;
    machine().memory[0xD011] = c.d011;
    machine().memory[0xD016] = c.d016;
    machine().memory[0xD018] = c.d018;
    // Clearing the requests makes Seen hold only this run's reads.
    machine().ClearRequests();
    const Ran run = RunJSON({"machine", "screen"});
    ASSERT_EQ(run.status, 0) << run;
    const nlohmann::json doc = ParseOut(run);
    for (const auto& [key, value] : c.fields.items()) EXPECT_EQ(doc[key], value) << key;
    Strings reads = {kRegisterRead};
    if (!c.screen_read.empty()) {
      reads.push_back("GET /v1/machine:readmem?address=" + c.screen_read + "&length=1000");
    }
    EXPECT_EQ(machine().Seen(), reads);
  }
}

TEST_F(ScreenTest, CharactersColoursAndReverse) {
  machine().PutLine(0, "HELLO");
  // In the start-up set, screen code $41 is a graphics character; under the lower-case set, at
  // 510, the same code shows A.
  machine().memory[0x0400 + 5] = 0x41;    // a spade in the start-up set
  machine().memory[0x0400 + 6] = 0x81;    // a reverse A
  machine().memory[0xD800 + 1] = 0x02;    // E in red
  machine().memory[0xD800 + 999] = 0xF7;  // only the low nibble counts
  const nlohmann::json doc = ParseOut(RunJSON({"machine", "screen"}));
  ASSERT_EQ(doc["lines"].size(), 25u);
  EXPECT_EQ(doc["lines"][0], "HELLO♠A" + std::string(33, ' '));
  // Cells the test leaves alone keep light blue (e). Cell 1, the E, is red (2), and the last
  // cell's $F7 gives 7.
  EXPECT_EQ(doc["colors"][0], "e2" + std::string(38, 'e'));
  EXPECT_EQ(doc["colors"][24], std::string(39, 'e') + "7");
  EXPECT_EQ(doc["border"], 14);
  EXPECT_EQ(doc["background"], 6);
  EXPECT_EQ(doc["color_address"], "$D800");

  machine().memory[0xD018] = 0x17;
  // With the lower/upper case set HELLO shows in lower case, $41 as A, and the reverse $81 as a.
  const std::string lower = Run({"machine", "screen"}).out;
  EXPECT_EQ(lower.substr(0, lower.find('\n')), "helloAa");
}

TEST_F(ScreenTest, ExtendedColorShowsSixtyFourCharacters) {
  machine().memory[0xD011] = 0x5B;
  // $C1 has 11 in its top two bits, so it is drawn on background 3 ($D024); its low six bits, $01,
  // are the A.
  machine().memory[0x0400] = 0xC1;  // A on the fourth background colour
  machine().memory[0xD024] = 0x05;
  const Ran run = Run({"machine", "screen"});
  EXPECT_EQ(run.out.substr(0, 2), "A\n");
}

TEST_F(ScreenTest, ColourTerminal) {
  output::OverrideColorActive(true);
  machine().PutLine(0, "A");
  machine().memory[0x0401] = 0xA0;
  const Ran run = Run({"machine", "screen"});
  const Ran plain = Run({"--no-color", "machine", "screen"});
  output::OverrideColorActive(std::nullopt);
  // The border (light blue) around the screen, a light blue A on blue, then the reverse space
  // in the swapped colours.
  const std::string border = "\x1b[48;2;112;109;235m";
  // The colour output starts with the border's background colour before any cell.
  EXPECT_EQ(run.out.substr(0, border.size()), border);
  const std::string first_row = border + "  \x1b[38;2;112;109;235m\x1b[48;2;46;44;155mA" +
                                "\x1b[38;2;46;44;155m\x1b[48;2;112;109;235m ";
  EXPECT_NE(run.out.find(first_row), std::string::npos) << run.out;
  // A, then █ as three UTF-8 bytes, then two newlines make the six bytes.
  EXPECT_EQ(plain.out.substr(0, 6), "A█\n\n");
}

// $3B turns bitmap on while $D018 keeps $15, so the bitmap sits at $0000 and the colours at the
// screen address $0400.
TEST_F(ScreenTest, BitmapIsReportedNotShown) {
  machine().memory[0xD011] = 0x3B;
  const Ran run = Run({"machine", "screen"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "ℹ The machine shows a bitmap screen (bitmap at $0000, colours at $0400): there is "
            "no text to show\n");
}

TEST_F(ScreenTest, WaitForTextThatAppears) {
  int reads = 0;
  // Only the screen reads (address=0400) are counted; the text is put there after the third read
  // has been answered.
  machine().after = [&reads](MemoryMachine& m, const SentRequest& sent) {
    if (sent.target.find("address=0400") == std::string::npos) return;
    if (++reads == 3) m.PutLine(10, "PRESS FIRE");
  };
  const Ran run = Run({"machine", "screen", "--wait-for", "press fire"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("PRESS FIRE"), std::string::npos);
  EXPECT_EQ(reads, 4);  // found on the read after the one that changed the screen

  // A line that runs on into the next.
  machine().PutLine(10, std::string(36, ' ') + "PRES");
  machine().PutLine(11, "S FIRE");
  // The 36 spaces and PRES fill all 40 columns, so the text is found across rows 10 and 11.
  EXPECT_EQ(Run({"machine", "screen", "--wait-for", "PRESS FIRE"}).status, 0);
}

TEST_F(ScreenTest, WaitForTextThatNeverAppears) {
  machine().PutLine(0, "READY.");
  // --timeout bounds the whole wait, each request's network limit included: a device that
  // drips its replies cannot stretch it to the client's 30 seconds a request.
  std::chrono::milliseconds longest(0);
  machine().after = [&longest](MemoryMachine&, const SentRequest& sent) {
    longest = std::max(longest, sent.timeout);
  };
  const Ran run = Run({"machine", "screen", "--wait-for", "PRESS FIRE", "--timeout", "300ms"});
  EXPECT_EQ(run.status, 1);
  EXPECT_GT(longest.count(), 0);
  // Every request's own network limit must fit within the 300 ms wait.
  EXPECT_LE(longest.count(), 300);
  EXPECT_EQ(run.out.substr(0, 7), "READY.\n");  // the last screen
  EXPECT_EQ(run.err, FailureText("Text did not appear on the screen",
                                 {"\"PRESS FIRE\" was not on the screen within 300ms"}));

  // The JSON run gets found: false in the document and exit status 1.
  const Ran json = RunJSON({"machine", "screen", "--wait-for", "PRESS", "--timeout", "1"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(ParseOut(json)["wait_for"], (nlohmann::json{{"found", false}, {"text", "PRESS"}}));
}

// The time runs out while a read is under way: the answer is the screen read before it, as
// when the time runs out between reads, not the cut read's error.
TEST_F(ScreenTest, WaitForTextWhoseLastReadTheTimeoutCuts) {
  machine().PutLine(0, "READY.");
  int requests = 0;
  // The callback runs after each request: requests 1 and 2 are one whole screen, and every later
  // readmem then fails. The third sleeps 400 ms, past the 300 ms deadline.
  machine().after = [&requests](MemoryMachine& m, const SentRequest&) {
    ++requests;
    // A whole screen is two reads; the third fails, and the time runs out while it is away.
    if (requests == 2) m.replies["GET /v1/machine:readmem"] = Reply::Errors({"timed out"});
    if (requests == 3) std::this_thread::sleep_for(std::chrono::milliseconds(400));
  };
  const Ran run = Run({"machine", "screen", "--wait-for", "PRESS FIRE", "--timeout", "300ms"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.substr(0, 7), "READY.\n");
  EXPECT_EQ(run.err, FailureText("Text did not appear on the screen",
                                 {"\"PRESS FIRE\" was not on the screen within 300ms"}));
}

TEST_F(ScreenTest, Failures) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string reply_path;  // scripted reply of GET readmem, when set
    Reply reply;
    std::string error;
  };
  // The short read fails on the first request, the register read of 3312 bytes.
  const Case cases[] = {
      {"device error",
       {},
       "GET /v1/machine:readmem",
       Reply::Errors({"Invalid address"}),
       FailureText("Failed to read the screen", {"reading $D011: Invalid address"})},
      {"short read",
       {},
       "GET /v1/machine:readmem",
       Reply::Raw("abc"),
       FailureText("Failed to read the screen",
                   {"reading $D011: the device sent 3 bytes for a read of 3312 bytes"})},
      {"bad timeout",
       {"--wait-for", "X", "--timeout", "soon"},
       "",
       {},
       FailureText("Invalid --timeout", {"\"soon\" is no time: give a number with ms, s or m "
                                         "(\"500ms\", \"30s\", \"2m\")"})},
      {"zero timeout",
       {"--timeout", "0s"},
       "",
       {},
       FailureText("Invalid --timeout",
                   {"\"0s\" is out of range: give a time above 0 and up to a day"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted replies are cleared each time, so a case without reply_path gets the machine's
    // memory.
    machine().replies.clear();
    if (!c.reply_path.empty()) machine().replies[c.reply_path] = c.reply;
    std::vector<std::string> args = {"machine", "screen"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error);
  }
}

TEST_F(ScreenTest, MenuScreen) {
  // The menu screen is 2000 bytes: 1000 character cells, then 1000 colour cells with the
  // foreground in the low nibble and the background in the high one.
  std::string bytes(2000, '\0');
  const std::string title = "*** Ultimate 64-II (V1.23) 3.15 ***";
  bytes.replace(2, title.size(), title);
  // Row 1 holds the codes $01, $02, $04, a reversed a and $13, drawn as ┌, ─, │, a and ◆.
  bytes[40] = 0x01;
  bytes[41] = 0x02;
  bytes[42] = 0x04;
  bytes[43] = static_cast<char>('a' | 0x80);  // reverse; lower case stays lower case
  bytes[44] = 0x13;
  bytes[1000 + 2] = 0x01;                      // white on black
  // $6F at cell 43, row 1 column 3, gives foreground f and background 6, seen in colors[1] and
  // backgrounds[1].
  bytes[1000 + 43] = static_cast<char>(0x6F);  // light grey on blue
  machine().replies["GET /v1/machine:menu_screen"] = Reply::Raw(bytes);
  const Ran run = Run({"machine", "menu"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
            "  *** Ultimate 64-II (V1.23) 3.15 ***\n┌─│a◆\n");
  const nlohmann::json doc = ParseOut(RunJSON({"machine", "menu"}));
  EXPECT_EQ(doc["lines"].size(), 25u);
  EXPECT_EQ(doc["colors"][0], "001" + std::string(37, '0'));
  EXPECT_EQ(doc["colors"][1], "000f" + std::string(36, '0'));
  EXPECT_EQ(doc["backgrounds"][1], "0006" + std::string(36, '0'));
  // The menu ran twice, as text and as JSON, with one request each.
  EXPECT_EQ(machine().Seen(), (Strings{"GET /v1/machine:menu_screen (x2)"}));
}

TEST(MenuGlyphTest, TheFirmwaresFontBelowTheSpaceAndAt7F) {
  std::string low;
  for (std::uint8_t code = 0; code < 0x20; ++code) low += MenuGlyph(code);
  EXPECT_EQ(low, " ┌─┐│└┘╭┬╮├▇┤┴╰╯αβ█◆▒▒▒▒▒▒● ◤◣◥◢");
  EXPECT_EQ(MenuGlyph(0x7F), "□");
  EXPECT_EQ(MenuGlyph('~'), "~");
  // $90 with the reverse bit dropped is $10, drawn as α.
  EXPECT_EQ(MenuGlyph(0x90), "α");  // reverse video draws the same character
}

// A terminal gets each cell in its own colours; reverse video swaps them.
TEST(MenuColorTest, BackgroundNibbleAndReverseVideo) {
  std::string bytes(2000, ' ');
  std::fill(bytes.begin() + 1000, bytes.end(), '\0');
  bytes[0] = 'A';
  bytes[1] = static_cast<char>('B' | 0x80);
  // $61 is white (1) on blue (6). The reversed B swaps the two, so its foreground is blue and its
  // background white.
  bytes[1000] = 0x61;  // white on blue
  bytes[1001] = 0x61;
  Result<MenuScreen> menu = DecodeMenuScreen(bytes);
  ASSERT_TRUE(menu.has_value());
  const std::string text = ColorMenuText(*menu);
  const std::string white = "255;255;255m";
  const std::string blue = "46;44;155m";
  EXPECT_EQ(text.substr(0, text.find('A') + 1), "\x1b[38;2;" + white + "\x1b[48;2;" + blue + "A");
  const std::size_t b = text.find('B');
  EXPECT_EQ(text.substr(text.find('A') + 1, b - text.find('A')),
            "\x1b[38;2;" + blue + "\x1b[48;2;" + white + "B");
}

TEST_F(ScreenTest, MenuFailures) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  };
  const Case cases[] = {
      {"menu closed", Reply::Errors({"Menu screen unavailable."}, 404),
       FailureText("The menu is not open on the machine", {"Menu screen unavailable."})},
      {"before 3.15", Reply::Raw("", 404, "text/html"),
       FailureText("This firmware cannot show its menu screen",
                   {"the menu screen came with firmware 3.15"})},
      {"short", Reply::Raw(std::string(1999, ' ')),
       FailureText("Failed to read the menu screen",
                   {"the menu screen came as 1999 bytes where 2000 were expected"})},
      {"forbidden", Reply::Errors({"Forbidden."}, 403),
       FailureText("API returned errors", {"Forbidden."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine().replies["GET /v1/machine:menu_screen"] = c.reply;
    const Ran run = Run({"machine", "menu"});
    EXPECT_EQ(run.status, 1);
    // Only the start of the error text is compared.
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
  }
}

}  // namespace
}  // namespace kelvo::app::testing
