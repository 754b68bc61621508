// The KERNAL's keyboard scan: every key combination the typed-text map sends comes back as
// the code it was meant to type, and the scan's own rules for modifiers and several keys.

#include "internal/cbm/keyboard_scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cbm/keys.h"

namespace kelvo::cbm {
namespace {

TEST(KeyboardScanTest, EveryTypedKeyScansAsTheCodeItTypes) {
  std::string text;
  for (char c = 0x20; c < 0x7F; ++c) {
    if (std::string("\\^_`{|}~").find(c) == std::string::npos) text += c;
  }
  text += "♠┌π£←↑▒";
  for (const std::string_view name : KeyNames()) text += "{" + std::string(name) + "}";
  Result<std::vector<TypedKey>> keys = ParseTypedText(text);
  ASSERT_TRUE(keys.has_value()) << keys.error();
  for (const TypedKey& key : *keys) {
    std::string chord;
    for (const std::string_view name : key.keys) chord += std::string(name) + " ";
    SCOPED_TRACE(chord);
    const ScannedKeys scanned = ScanKeyboard(key.keys);
    ASSERT_TRUE(scanned.petscii.has_value());
    EXPECT_EQ(*scanned.petscii, key.petscii);
    EXPECT_FALSE(scanned.switches_charset);
  }
}

TEST(KeyboardScanTest, ModifiersAndSeveralKeys) {
  struct Case {
    std::vector<std::string_view> keys;
    std::optional<std::uint8_t> petscii;
    bool switches_charset;
  };
  const Case cases[] = {
      {{"3", "ctrl"}, 0x1C, false},                // {red}, in either order
      {{"ctrl", "left_shift", "3"}, 0x1C, false},  // CTRL's table before SHIFT's
      {{"commodore", "1"}, 0x81, false},           // {orange}
      {{"right_shift", "2"}, 0x22, false},         // either shift key
      {{"h", "i"}, 0x49, false},                   // two plain keys: the later in the matrix
      {{"i", "h"}, 0x49, false},
      {{"left_shift", "q", "return"}, 0xD1, false},
      {{"left_shift", "commodore", "a"}, 0x41, true},
      {{"left_shift", "commodore"}, std::nullopt, true},
      {{"ctrl"}, std::nullopt, false},
      {{"ctrl", "plus"}, std::nullopt, false},  // no control code on that key
      {{"restore"}, std::nullopt, false},
      {{"no_such_key", "a"}, 0x41, false},
  };
  for (const Case& c : cases) {
    std::string chord;
    for (const std::string_view name : c.keys) chord += std::string(name) + " ";
    SCOPED_TRACE(chord);
    const ScannedKeys scanned = ScanKeyboard(c.keys);
    EXPECT_EQ(scanned.petscii, c.petscii);
    EXPECT_EQ(scanned.switches_charset, c.switches_charset);
  }
}

}  // namespace
}  // namespace kelvo::cbm
