// Screen codes as text in both character sets, reverse characters without colour, and the
// KERNAL's conversion from PETSCII to screen codes.

#include "internal/cbm/screen_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::cbm {
namespace {

std::string Shown(char32_t c) {
  std::string text;
  AppendUTF8(text, c);
  return text;
}

TEST(ScreenTextTest, CharactersOfBothSets) {
  struct Case {
    std::uint8_t code;
    std::string upper;  // upper case and graphics
    std::string lower;  // lower and upper case
  };
  const Case cases[] = {
      {0x00, "@", "@"}, {0x01, "A", "a"},    {0x1A, "Z", "z"},    {0x1B, "[", "["},
      {0x1C, "£", "£"}, {0x1E, "↑", "↑"},    {0x1F, "←", "←"},    {0x20, " ", " "},
      {0x30, "0", "0"}, {0x3F, "?", "?"},    {0x40, "─", "─"},    {0x41, "♠", "A"},
      {0x5A, "♦", "Z"}, {0x5E, "π", "🮕"}, {0x5F, "◥", "🮘"}, {0x60, "\u00A0", "\u00A0"},
      {0x61, "▌", "▌"}, {0x69, "◤", "🮙"}, {0x70, "┌", "┌"},    {0x7A, "🭿", "✓"},
      {0x7F, "▚", "▚"}, {0x81, "A", "a"},    {0xC1, "♠", "A"},    {0x42, "🭲", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    EXPECT_EQ(Shown(ScreenCodeChar(c.code, Charset::kUpperGraphics)), c.upper);
    EXPECT_EQ(Shown(ScreenCodeChar(c.code, Charset::kLowerUpper)), c.lower);
  }
}

TEST(ScreenTextTest, EveryCodeShowsAPrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    for (const Charset set : {Charset::kUpperGraphics, Charset::kLowerUpper}) {
      const char32_t c = ScreenCodeChar(static_cast<std::uint8_t>(code), set);
      EXPECT_GE(c, U' ') << code;
      EXPECT_NE(c, U'\x7F') << code;
      EXPECT_FALSE(c >= 0x80 && c < 0xA0) << code;
    }
  }
}

TEST(ScreenTextTest, ReverseCharactersWithoutColour) {
  struct Case {
    std::uint8_t code;
    std::string plain;
  };
  const Case cases[] = {
      {0x20, " "}, {0xA0, "█"}, {0xE0, "█"}, {0x81, "A"}, {0xE1, "▐"},
      {0xE2, "▀"}, {0xFF, "▞"}, {0xEC, "▛"}, {0x61, "▌"}, {0xB1, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    EXPECT_EQ(Shown(PlainScreenChar(c.code, Charset::kUpperGraphics)), c.plain);
  }
}

TEST(ScreenTextTest, PetsciiToScreenCodes) {
  struct Case {
    std::uint8_t petscii;
    std::optional<std::uint8_t> code;
  };
  const Case cases[] = {
      {0x00, std::nullopt}, {0x0D, std::nullopt}, {0x1F, std::nullopt}, {0x20, 0x20}, {0x3F, 0x3F},
      {0x40, 0x00},         {0x41, 0x01},         {0x5F, 0x1F},         {0x60, 0x40}, {0x7F, 0x5F},
      {0x80, std::nullopt}, {0x93, std::nullopt}, {0x9F, std::nullopt}, {0xA0, 0x60}, {0xBF, 0x7F},
      {0xC0, 0x40},         {0xDF, 0x5F},         {0xE0, 0x60},         {0xFE, 0x7E}, {0xFF, 0x5E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.petscii});
    EXPECT_EQ(PetsciiToScreenCode(c.petscii), c.code);
  }
}

TEST(ScreenTextTest, LinesAsUTF8) {
  const std::vector<std::uint8_t> line = {0x12, 0x05, 0x01, 0x04, 0x19, 0x2E, 0x20, 0xA0, 0x42};
  EXPECT_EQ(ScreenCodesText(line, Charset::kUpperGraphics, true), "READY. █🭲");
  EXPECT_EQ(ScreenCodesText(line, Charset::kUpperGraphics, false), "READY.  🭲");
  EXPECT_EQ(ScreenCodesText(line, Charset::kLowerUpper, true), "ready. █B");
}

}  // namespace
}  // namespace kelvo::cbm
