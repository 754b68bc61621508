// The machine's memory as kelvo shows its screen: the video chip's registers (where the
// screen is, its mode), the screen and colour memory as text, colours and JSON, and the
// firmware's menu screen. Any bytes give a setup within the 64 KiB, 25 lines of 40
// characters in the text modes, and never a control character in the plain text.
//
// Input: the register read (3312 bytes from $D011), then up to 1000 screen codes; the same
// bytes are also read as a menu screen.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cmd/kelvo/screen_view.h"
#include "internal/output/utf8.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "machine_screen_fuzz: %s\n", what);
  std::abort();
}

void CheckPlain(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    Check(byte >= 0x20 || byte == '\n', "a control character in plain text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvo::app;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kelvo::Result<MenuScreen> menu = DecodeMenuScreen(bytes);
  if (menu) {
    Check(menu->lines.size() == 25, "a menu without 25 lines");
    for (const std::string& line : menu->lines) {
      Check(kelvo::output::CharCount(line) == 40, "a menu line without 40 characters");
      CheckPlain(line);
    }
    ColorMenuText(*menu);
  }
  kelvo::Result<VideoSetup> setup = DecodeVideoSetup(bytes);
  Check(setup.has_value() == (size >= kRegistersLength), "registers read from too few bytes");
  if (!setup) return 0;
  Check(setup->bank >= 0 && setup->bank <= 3, "a bank past 3");
  Check(setup->screen % 0x400 == 0 && setup->charset % 0x800 == 0, "an unaligned address");
  Screen screen{*setup, std::vector<std::uint8_t>(kScreenCells, 0x20), ColorMemory(bytes)};
  const std::string_view codes = bytes.substr(kRegistersLength);
  for (std::size_t i = 0; i < codes.size() && i < kScreenCells; ++i) {
    screen.codes[i] = static_cast<std::uint8_t>(codes[i]);
  }
  const std::vector<std::string> lines = ScreenLines(screen);
  Check(lines.size() == (setup->text() ? 25u : 0u), "lines in a bitmap mode");
  for (const std::string& line : lines) {
    Check(kelvo::output::CharCount(line) == 40, "a line without 40 characters");
    CheckPlain(line);
  }
  CheckPlain(PlainScreenText(lines));
  if (setup->text()) ColorScreenText(screen);
  ScreenDocument(screen);
  ScreenShows(lines, codes.substr(0, 8));
  return 0;
}
