// The typed-text map: every printable ASCII character either types a key that shows it
// again on the screen or is refused by name and position; the named keys; the key names
// that the machine's keyboard input takes.

#include "internal/cbm/keys.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cbm/screen_text.h"

namespace kelvo::cbm {
namespace {

// Printable ASCII characters that no C64 key types.
const std::string kWithoutKey = "\\^_`{|}~";

void ExpectKnownInputs(const TypedKey& key, const std::string& typed) {
  ASSERT_FALSE(key.keys.empty()) << typed;
  EXPECT_LE(key.keys.size(), 2u) << typed;
  for (const std::string_view name : key.keys) {
    EXPECT_NE(std::find(KeyboardInputNames().begin(), KeyboardInputNames().end(), name),
              KeyboardInputNames().end())
        << typed << ": " << name;
  }
}

TEST(TypedTextTest, EveryPrintableASCIICharacterReadsBackFromTheScreen) {
  for (int c = 0x20; c < 0x7F; ++c) {
    const std::string typed(1, static_cast<char>(c));
    SCOPED_TRACE(typed);
    Result<std::vector<TypedKey>> keys = ParseTypedText(typed);
    if (kWithoutKey.find(static_cast<char>(c)) != std::string::npos) {
      EXPECT_FALSE(keys.has_value());
      continue;
    }
    ASSERT_TRUE(keys.has_value()) << keys.error();
    ASSERT_EQ(keys->size(), 1u);
    const TypedKey& key = keys->front();
    ExpectKnownInputs(key, typed);
    const std::optional<std::uint8_t> code = PetsciiToScreenCode(key.petscii);
    ASSERT_TRUE(code.has_value()) << int{key.petscii};
    // The start-up character set shows letters as capitals.
    const auto expected = static_cast<char32_t>(std::toupper(c));
    EXPECT_EQ(ScreenCodeChar(*code, Charset::kUpperGraphics), expected);
  }
}

TEST(TypedTextTest, GraphicsCharactersTypeTheKeysThatDrawThem) {
  const std::string graphics[] = {"♠", "┌", "π", "£", "↑", "←", "▌", "╮", "●", "◤", "┼", "─"};
  for (const std::string& typed : graphics) {
    SCOPED_TRACE(typed);
    Result<std::vector<TypedKey>> keys = ParseTypedText(typed);
    ASSERT_TRUE(keys.has_value()) << keys.error();
    ASSERT_EQ(keys->size(), 1u);
    ExpectKnownInputs(keys->front(), typed);
    const std::optional<std::uint8_t> code = PetsciiToScreenCode(keys->front().petscii);
    ASSERT_TRUE(code.has_value());
    std::string shown;
    AppendUTF8(shown, ScreenCodeChar(*code, Charset::kUpperGraphics));
    EXPECT_EQ(shown, typed);
  }
}

TEST(TypedTextTest, NamedKeysAndReturn) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> petscii;
    std::vector<std::string_view> first_keys;
  };
  const Case cases[] = {
      {"{return}", {0x0D}, {"return"}},
      {"\n", {0x0D}, {"return"}},
      {"a\\nb", {0x41, 0x0D, 0x42}, {"a"}},
      {"{CLR}{home}", {0x93, 0x13}, {"left_shift", "clr_home"}},
      {"{del}{inst}", {0x14, 0x94}, {"inst_del"}},
      {"{up}{down}{left}{right}", {0x91, 0x11, 0x9D, 0x1D}, {"left_shift", "cursor_up_down"}},
      {"{f1}{f2}{f7}{f8}", {0x85, 0x89, 0x88, 0x8C}, {"f1"}},
      {"{red}{Light Blue}{lblu}", {0x1C, 0x9A, 0x9A}, {"ctrl", "3"}},
      {"{rvs on}{rvson}{RVS_OFF}", {0x12, 0x12, 0x92}, {"ctrl", "9"}},
      {"{ dark  grey }{gray}", {0x97, 0x98}, {"commodore", "4"}},
      {"load\"*\",8,1\n",
       {0x4C, 0x4F, 0x41, 0x44, 0x22, 0x2A, 0x22, 0x2C, 0x38, 0x2C, 0x31, 0x0D},
       {"l"}},
      {"\"", {0x22}, {"left_shift", "2"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::vector<TypedKey>> keys = ParseTypedText(c.text);
    ASSERT_TRUE(keys.has_value()) << keys.error();
    std::vector<std::uint8_t> petscii;
    for (const TypedKey& key : *keys) {
      petscii.push_back(key.petscii);
      ExpectKnownInputs(key, c.text);
    }
    EXPECT_EQ(petscii, c.petscii);
    if (!keys->empty()) {
      EXPECT_EQ(keys->front().keys, c.first_keys);
    }
  }
}

TEST(TypedTextTest, EveryListedNameTypesAKey) {
  for (const std::string_view name : KeyNames()) {
    const std::string text = "{" + std::string(name) + "}";
    Result<std::vector<TypedKey>> keys = ParseTypedText(text);
    ASSERT_TRUE(keys.has_value()) << text;
    ASSERT_EQ(keys->size(), 1u);
    ExpectKnownInputs(keys->front(), text);
  }
}

TEST(TypedTextTest, RefusalsNameTheCharacterAndItsPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"ab~", "'~' at position 3 has no key on the C64 keyboard"},
      {"{red}_", "'_' at position 6 has no key on the C64 keyboard"},
      {"äb", "'ä' (U+00E4) at position 1 has no key on the C64 keyboard"},
      {"a\tb", "U+0009 at position 2 has no key on the C64 keyboard"},
      {"é{x}", "'é' (U+00E9) at position 1 has no key on the C64 keyboard"},
      {"ab{foo}", "unknown key {foo} at position 3"},
      {"{}", "unknown key {} at position 1"},
      {"x{" + std::string(40, 'q') + "}",
       "unknown key {" + std::string(24, 'q') + "...} at position 2"},
      {"ab{red", "'{' at position 3 opens a key name without a closing '}'"},
      // The name shown stays on one line and whole characters.
      {"{a\nb\x01}", "unknown key {a\\x0Ab\\x01} at position 1"},
      {"{" + std::string(23, 'x') + "ééé}",
       "unknown key {" + std::string(23, 'x') + "é...} at position 1"},
      {"{\xff}", "unknown key {\\xFF} at position 1"},
      {"a}", "'}' at position 2 has no key on the C64 keyboard"},
      {"a\\b", "'\\' at position 2 has no key on the C64 keyboard"},
      {"ab\xff", "the byte at position 3 is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::vector<TypedKey>> keys = ParseTypedText(c.text);
    ASSERT_FALSE(keys.has_value());
    EXPECT_EQ(keys.error(), c.error);
  }
}

}  // namespace
}  // namespace kelvo::cbm
