#pragma once

// The machine's screen as the video chip shows it: where it reads the screen from (the video
// bank that CIA 2 selects, the screen and character addresses of $D018), the display mode of
// $D011 and $D016, and the text with its colours, for a terminal, a pipe or JSON. Also the
// firmware's own menu screen. Pure functions over the memory read from the machine.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cbm/screen_text.h"
#include "internal/util/result.h"
#include "internal/util/value.h"

namespace kelvo::app {

// The one read that tells where the screen is: the video chip's registers from $D011, colour
// memory at $D800 and CIA 2's port A at $DD00, all in one range.
inline constexpr std::uint16_t kRegistersStart = 0xD011;
inline constexpr std::uint16_t kRegistersLength = 0xDD01 - kRegistersStart;
inline constexpr std::size_t kScreenCells = 40 * 25;

enum class DisplayMode {
  kText,
  kMulticolorText,
  kExtendedColorText,
  kBitmap,
  kMulticolorBitmap,
  kInvalid,  // extended colour with bitmap or multicolour: the chip shows black
};

// "text", "multicolor text", "extended color text", "bitmap", "multicolor bitmap", "invalid".
std::string_view DisplayModeName(DisplayMode mode);

struct VideoSetup {
  DisplayMode mode = DisplayMode::kText;
  int bank = 0;                    // 0-3: the 16 KiB the chip sees
  std::uint16_t screen = 0x0400;   // the screen (video matrix) address
  std::uint16_t charset = 0x1000;  // the character generator address (text modes)
  std::uint16_t bitmap = 0x2000;   // the bitmap address (bitmap modes)
  // Which character ROM half the chip reads, when it reads the ROM at all.
  cbm::Charset charset_kind = cbm::Charset::kUpperGraphics;
  bool charset_in_rom = true;
  std::uint8_t border = 0;
  std::array<std::uint8_t, 4> backgrounds{};  // $D021-$D024
  bool text() const {
    return mode == DisplayMode::kText || mode == DisplayMode::kMulticolorText ||
           mode == DisplayMode::kExtendedColorText;
  }
};

// The setup from the bytes of the register read (kRegistersLength of them from
// kRegistersStart); an error when fewer came.
Result<VideoSetup> DecodeVideoSetup(std::string_view registers);

// The screen as read: its setup, 1000 screen codes and 1000 colours (low nibbles).
struct Screen {
  VideoSetup setup;
  std::vector<std::uint8_t> codes;
  std::vector<std::uint8_t> colors;
};

// Colour memory (1000 bytes) taken from the register read.
std::vector<std::uint8_t> ColorMemory(std::string_view registers);

// The 25 lines as plain text, 40 characters each: reverse characters drawn as PlainScreenChar
// draws them; nothing in the bitmap modes.
std::vector<std::string> ScreenLines(const Screen& screen);

// Whether `text` is on the screen: within a line, or running on from one line into the next
// (BASIC's lines are 80 characters long); letters in either case.
bool ScreenShows(const std::vector<std::string>& lines, std::string_view text);

// The screen for a terminal: a border around the text in the machine's colours, each
// character in its own colour, reverse characters in reverse (24-bit colour escapes).
std::string ColorScreenText(const Screen& screen);

// The screen for a pipe or a terminal without colour: the lines without trailing blanks.
std::string PlainScreenText(const std::vector<std::string>& lines);

// The JSON form: mode, where it was read, the colours and the lines.
Map ScreenDocument(const Screen& screen);

// The firmware's menu screen, drawn in the firmware's own font: 1000 characters (ASCII in
// bits 0-6, frame pieces and symbols below $20 and at $7F, reverse video with bit 7) and 1000
// colour bytes (foreground in bits 0-3, background in bits 4-7).
struct MenuScreen {
  std::vector<std::string> lines;  // the characters as Unicode, reverse video left out
  std::vector<std::uint8_t> codes;
  std::vector<std::uint8_t> colors;       // foregrounds
  std::vector<std::uint8_t> backgrounds;  // backgrounds
};
Result<MenuScreen> DecodeMenuScreen(std::string_view bytes);
// The character a code of the menu's font draws ("┌" for $01, "α" for $10); bit 7 is ignored.
std::string_view MenuGlyph(std::uint8_t code);
// The menu for a terminal: each cell in its colours, reverse video swapping them.
std::string ColorMenuText(const MenuScreen& menu);

// "0", "e", ...: one hexadecimal digit per colour, a line of them per screen row.
std::vector<std::string> ColorRows(std::span<const std::uint8_t> colors);

}  // namespace kelvo::app
