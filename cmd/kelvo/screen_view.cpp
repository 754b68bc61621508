/*
 * Turns the bytes read from the machine's video and CIA registers into a VideoSetup (display mode,
 * video bank, screen, character and bitmap addresses, border and background colours), then renders
 * a Screen of screen codes and colours as plain lines, 24-bit ANSI colour text or a Map for JSON.
 * DecodeVideoSetup has to succeed first, ColorMemory supplies the colours, and the caller fills in
 * the codes. ScreenLines feeds ScreenShows and PlainScreenText, while ColorScreenText and
 * ScreenDocument read the Screen directly. CellAt applies the extended-colour and multicolour
 * rules to each cell for every renderer. The firmware's menu has its own path: DecodeMenuScreen
 * splits its 2000 bytes, and MenuGlyph maps its font both for the lines and for ColorMenuText.
 */
#include "cmd/kelvo/screen_view.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace kelvo::app {
namespace {

// The screen is a 40 by 25 grid whose cells are indexed row * kColumns + column, 1000 cells in
// all, the same count as kScreenCells.
constexpr std::size_t kColumns = 40;
constexpr std::size_t kRows = 25;
constexpr std::uint16_t kColorMemory = 0xD800;
// The last byte of the register read, since kRegistersLength stops just before $DD01.
constexpr std::uint16_t kCIA2PortA = 0xDD00;

// The machine's sixteen colours as 24-bit RGB.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0xFFFFFF, 0x813338, 0x75CEC8, 0x8E3C97, 0x56AC4D, 0x2E2C9B, 0xEDF171,
    0x8E5029, 0x553800, 0xC46C71, 0x4A4A4A, 0x7B7B7B, 0xA9FF9F, 0x706DEB, 0xB2B2B2,
};

// Indexes the register read by absolute address, so $D020 is byte 15. It does no bounds check, so
// the caller must hold at least kRegistersLength bytes and pass an address from $D011 to $DD00.
std::uint8_t Register(std::string_view registers, std::uint16_t address) {
  return static_cast<std::uint8_t>(registers[address - kRegistersStart]);
}

// $D011 bit 6 is extended colour and bit 5 is bitmap, and $D016 bit 4 is multicolour. Extended
// colour combined with either of the other two gives kInvalid.
DisplayMode ModeOf(std::uint8_t control1, std::uint8_t control2) {
  const bool extended = (control1 & 0x40) != 0;
  const bool bitmap = (control1 & 0x20) != 0;
  const bool multicolor = (control2 & 0x10) != 0;
  if (extended)
    return bitmap || multicolor ? DisplayMode::kInvalid : DisplayMode::kExtendedColorText;
  if (bitmap) return multicolor ? DisplayMode::kMulticolorBitmap : DisplayMode::kBitmap;
  return multicolor ? DisplayMode::kMulticolorText : DisplayMode::kText;
}

// SGR parameters of a 24-bit foreground ("38") or background ("48") colour.
std::string RGB(std::string_view plane, std::uint8_t color) {
  // Masking to the low nibble keeps any byte inside the 16-entry palette.
  const std::uint32_t rgb = kPalette[color & 0x0F];
  // Colour 2 is 0x813338, so a foreground escape becomes "\x1b[38;2;129;51;56m".
  return fmt::format("\x1b[{};2;{};{};{}m", plane, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The screen code drawn in a cell, whether it is reverse, and its background colour.
struct Cell {
  // The screen code. In extended colour mode only its low six bits are kept.
  std::uint8_t code;
  bool reverse;
  // The low nibble of the cell's colour-memory byte, reduced to three bits for multicolour
  // characters.
  std::uint8_t foreground;
  std::uint8_t background;
};

// i must be below 1000 and within both codes and colors, because nothing here checks it.
Cell CellAt(const Screen& screen, std::size_t i) {
  const VideoSetup& setup = screen.setup;
  const std::uint8_t code = screen.codes[i];
  std::uint8_t foreground = screen.colors[i] & 0x0F;
  if (setup.mode == DisplayMode::kExtendedColorText) {
    // The top two bits choose the background; only 64 characters are left.
    return Cell{static_cast<std::uint8_t>(code & 0x3F), false, foreground,
                setup.backgrounds[code >> 6]};
  }
  // A multicolour character (colour bit 3) is drawn in the lower eight colours.
  if (setup.mode == DisplayMode::kMulticolorText && (foreground & 0x08) != 0) foreground &= 0x07;
  // Outside extended colour mode, bit 7 marks reverse but stays in code, so callers strip it
  // themselves. In extended mode, code $C1 instead draws character $01 on backgrounds[3], never
  // reversed.
  return Cell{code, (code & 0x80) != 0, foreground, setup.backgrounds[0]};
}

// 44 blanks: the 40 columns plus the two-cell side borders that ColorScreenText draws on each
// side. The attributes are reset before the newline.
std::string BorderRow(std::uint8_t border) {
  return RGB("48", border) + std::string(kColumns + 4, ' ') + "\x1b[0m\n";
}

std::string ToLowerASCII(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps negative char values, which std::tolower does not accept, away
  // from it.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::string_view DisplayModeName(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::kText:
      return "text";
    case DisplayMode::kMulticolorText:
      return "multicolor text";
    case DisplayMode::kExtendedColorText:
      return "extended color text";
    case DisplayMode::kBitmap:
      return "bitmap";
    case DisplayMode::kMulticolorBitmap:
      return "multicolor bitmap";
    case DisplayMode::kInvalid:
    // The default branch also covers values outside the enumeration.
    default:
      return "invalid";
  }
}

Result<VideoSetup> DecodeVideoSetup(std::string_view registers) {
  // This size check must come before any Register call, since Register reads without bounds
  // checks.
  if (registers.size() < kRegistersLength) {
    return tl::unexpected(
        fmt::format("the machine sent {} bytes of its registers where {} were asked for",
                    registers.size(), kRegistersLength));
  }
  VideoSetup setup;
  setup.mode = ModeOf(Register(registers, 0xD011), Register(registers, 0xD016));
  // CIA 2 drives the chip's two upper address lines inverted.
  setup.bank = 3 - (Register(registers, kCIA2PortA) & 0x03);
  const auto base = static_cast<std::uint16_t>(setup.bank * 0x4000);
  const std::uint8_t pointers = Register(registers, 0xD018);
  // With $D018 = $15 in bank 0, the high nibble 1 puts the screen at $0400. Bits 1-3 (value 2) put
  // the charset offset at $1000, and bit 3 being clear puts the bitmap at $0000.
  setup.screen = static_cast<std::uint16_t>(base + ((pointers >> 4) & 0x0F) * 0x0400);
  const auto charset_offset = static_cast<std::uint16_t>(((pointers >> 1) & 0x07) * 0x0800);
  setup.charset = static_cast<std::uint16_t>(base + charset_offset);
  setup.bitmap = static_cast<std::uint16_t>(base + ((pointers & 0x08) != 0 ? 0x2000 : 0));
  // Banks 0 and 2 see the character ROM at $1000-$1FFF of the bank.
  const bool rom_bank = setup.bank == 0 || setup.bank == 2;
  // Only offsets $1000 and $1800 in banks 0 and 2 land in the ROM, and $1800 is its second,
  // lower/upper-case half.
  setup.charset_in_rom = rom_bank && (charset_offset == 0x1000 || charset_offset == 0x1800);
  setup.charset_kind =
      charset_offset == 0x1800 ? cbm::Charset::kLowerUpper : cbm::Charset::kUpperGraphics;
  // Outside the ROM the kind falls back to upper/graphics, so charset_kind only means something
  // when charset_in_rom is set.
  if (!setup.charset_in_rom) setup.charset_kind = cbm::Charset::kUpperGraphics;
  setup.border = Register(registers, 0xD020) & 0x0F;
  for (std::size_t i = 0; i < setup.backgrounds.size(); ++i) {
    // The four background registers $D021-$D024, each masked to a colour number.
    setup.backgrounds[i] = Register(registers, static_cast<std::uint16_t>(0xD021 + i)) & 0x0F;
  }
  return setup;
}

std::vector<std::uint8_t> ColorMemory(std::string_view registers) {
  // $D800 - $D011 = 0x7EF bytes into the read.
  const std::size_t offset = kColorMemory - kRegistersStart;
  std::vector<std::uint8_t> colors(kScreenCells, 0);
  // A short read is not an error. Cells past the end of the bytes stay 0.
  for (std::size_t i = 0; i < kScreenCells && offset + i < registers.size(); ++i) {
    colors[i] = static_cast<std::uint8_t>(registers[offset + i]) & 0x0F;
  }
  return colors;
}

std::vector<std::string> ScreenLines(const Screen& screen) {
  std::vector<std::string> lines;
  // Bitmap and invalid modes give no lines at all, not 25 blank ones.
  if (!screen.setup.text()) return lines;
  for (std::size_t row = 0; row < kRows; ++row) {
    std::string line;
    for (std::size_t column = 0; column < kColumns; ++column) {
      const Cell cell = CellAt(screen, row * kColumns + column);
      // Non-reverse characters lose bit 7. Reverse ones keep it so that PlainScreenChar can draw
      // their reverse form.
      const auto code = static_cast<std::uint8_t>(cell.reverse ? cell.code : cell.code & 0x7F);
      cbm::AppendUTF8(line, cbm::PlainScreenChar(code, screen.setup.charset_kind));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool ScreenShows(const std::vector<std::string>& lines, std::string_view text) {
  // An empty text counts as shown even when there are no lines.
  if (text.empty()) return true;
  std::string joined;
  // The lines are joined without separators, so a word that runs past column 40 into the next row
  // still matches. Letters are folded to lower case only in ASCII.
  for (const std::string& line : lines) joined += line;
  return ToLowerASCII(joined).find(ToLowerASCII(text)) != std::string::npos;
}

std::string ColorScreenText(const Screen& screen) {
  const VideoSetup& setup = screen.setup;
  std::string out = BorderRow(setup.border);
  for (std::size_t row = 0; row < kRows; ++row) {
    out += RGB("48", setup.border) + "  ";
    for (std::size_t column = 0; column < kColumns; ++column) {
      const Cell cell = CellAt(screen, row * kColumns + column);
      // Reverse video swaps the cell's two colours, and the glyph is then drawn from the code with
      // bit 7 cleared.
      const std::uint8_t fg = cell.reverse ? cell.background : cell.foreground;
      const std::uint8_t bg = cell.reverse ? cell.foreground : cell.background;
      out += RGB("38", fg) + RGB("48", bg);
      cbm::AppendUTF8(out, cbm::ScreenCodeChar(cell.code & 0x7F, setup.charset_kind));
    }
    // The right border, then a reset so that the colours do not run into the next line.
    out += RGB("48", setup.border) + "  \x1b[0m\n";
  }
  out += BorderRow(setup.border);
  return out;
}

std::string PlainScreenText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    const std::size_t end = line.find_last_not_of(' ');
    // An all-blank row becomes an empty line but still gets its newline, so the row count is kept.
    // "READY.   " becomes "READY.".
    out += end == std::string::npos ? std::string() : line.substr(0, end + 1);
    out += '\n';
  }
  return out;
}

std::vector<std::string> ColorRows(std::span<const std::uint8_t> colors) {
  std::vector<std::string> rows;
  // Chunks of 40 colours. A final partial chunk gives a shorter row, and empty input gives no
  // rows.
  for (std::size_t start = 0; start < colors.size(); start += kColumns) {
    std::string row;
    for (std::size_t i = start; i < std::min(colors.size(), start + kColumns); ++i) {
      // Colour 14 is written as 'e'.
      row += "0123456789abcdef"[colors[i] & 0x0F];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Map ScreenDocument(const Screen& screen) {
  const VideoSetup& setup = screen.setup;
  // These keys, together with lines and colors, are present in every document.
  Map doc{{"mode", std::string(DisplayModeName(setup.mode))},
          {"bank", setup.bank},
          {"screen_address", fmt::format("${:04X}", setup.screen)},
          {"color_address", fmt::format("${:04X}", kColorMemory)},
          {"border", int{setup.border}},
          {"background", int{setup.backgrounds[0]}}};
  List lines;
  List colors;
  // Invalid mode is not a text mode, so it takes the bitmap branch and leaves lines and colors as
  // empty lists.
  if (setup.text()) {
    doc["charset_address"] = fmt::format("${:04X}", setup.charset);
    // "custom" whenever the character set is outside the ROM, whatever charset_kind says.
    doc["charset"] = !setup.charset_in_rom                             ? "custom"
                     : setup.charset_kind == cbm::Charset::kLowerUpper ? "lower/upper case"
                                                                       : "upper case/graphics";
    for (std::string& line : ScreenLines(screen)) lines.emplace_back(std::move(line));
    for (std::string& row : ColorRows(screen.colors)) colors.emplace_back(std::move(row));
  } else {
    doc["bitmap_address"] = fmt::format("${:04X}", setup.bitmap);
  }
  doc["lines"] = std::move(lines);
  doc["colors"] = std::move(colors);
  return doc;
}

// Returns a view into static storage, so it stays valid after the call. $01 gives "┌", and both
// $41 and $C1 give "A".
std::string_view MenuGlyph(std::uint8_t code) {
  // The firmware's font below the space: frame pieces, the alpha/beta marks of test builds,
  // blocks, the "stop" diamond and the pieces of its logo.
  static constexpr std::array<std::string_view, 0x20> kLow = {
      " ", "┌", "─", "┐", "│", "└", "┘", "╭", "┬", "╮", "├", "▇", "┤", "┴", "╰", "╯",
      "α", "β", "█", "◆", "▒", "▒", "▒", "▒", "▒", "▒", "●", " ", "◤", "◣", "◥", "◢"};
  code &= 0x7F;
  if (code < 0x20) return kLow[code];
  if (code == 0x7F) return "□";  // a hollow box
  // A table of every 7-bit value, built once, so that a one-byte view of the character can point
  // into it.
  static const std::array<char, 0x80> kASCII = [] {
    std::array<char, 0x80> ascii{};
    for (std::size_t c = 0; c < ascii.size(); ++c) ascii[c] = static_cast<char>(c);
    return ascii;
  }();
  return std::string_view(&kASCII[code], 1);
}

Result<MenuScreen> DecodeMenuScreen(std::string_view bytes) {
  // The first 1000 bytes are codes and the next 1000 are colour bytes. Any extra bytes are
  // ignored.
  if (bytes.size() < 2 * kScreenCells) {
    return tl::unexpected(fmt::format("the menu screen came as {} bytes where {} were expected",
                                      bytes.size(), 2 * kScreenCells));
  }
  MenuScreen menu;
  for (std::size_t i = 0; i < kScreenCells; ++i) {
    menu.codes.push_back(static_cast<std::uint8_t>(bytes[i]));
    const auto color = static_cast<std::uint8_t>(bytes[kScreenCells + i]);
    menu.colors.push_back(color & 0x0F);
    // A colour byte of $6E gives foreground 14 on background 6.
    menu.backgrounds.push_back(color >> 4);
  }
  for (std::size_t row = 0; row < kRows; ++row) {
    std::string line;
    for (std::size_t column = 0; column < kColumns; ++column) {
      // MenuGlyph ignores bit 7, so reverse video does not show in the lines.
      line += MenuGlyph(menu.codes[row * kColumns + column]);
    }
    menu.lines.push_back(std::move(line));
  }
  return menu;
}

// Unlike ColorScreenText, the menu has no border, and the attributes are reset at the end of each
// row.
std::string ColorMenuText(const MenuScreen& menu) {
  std::string out;
  for (std::size_t row = 0; row < kRows; ++row) {
    for (std::size_t column = 0; column < kColumns; ++column) {
      const std::size_t i = row * kColumns + column;
      // Reverse video swaps the cell's two colours, as the menu draws its selection bar.
      const bool reverse = (menu.codes[i] & 0x80) != 0;
      out += RGB("38", reverse ? menu.backgrounds[i] : menu.colors[i]);
      out += RGB("48", reverse ? menu.colors[i] : menu.backgrounds[i]);
      out += MenuGlyph(menu.codes[i]);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace kelvo::app
