/*
 * Checks both conversions: valid text of every encoded length must round-trip exactly in both
 * directions, and ill-formed input in each direction must give the number of U+FFFD the converters
 * produce.
 */
#include "internal/platform/utf16.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

struct ConversionCase {
  std::string_view name;
  std::u16string utf16;
  std::string utf8;
};

TEST(UTF16Test, RoundTripsEveryPlane) {
  // The edges case sets the last and first code point of each UTF-8 length side by side, so an
  // off-by-one at any branch boundary breaks the round trip.
  const ConversionCase cases[] = {
      {"empty", u"", ""},
      {"ascii", u"C:\\Users\\me", "C:\\Users\\me"},
      {"two bytes", u"J\u00fcrgen", "J\xc3\xbcrgen"},
      {"three bytes", u"\u2713 ok", "\xe2\x9c\x93 ok"},
      {"surrogate pair", u"\U0001F4C1 games", "\xf0\x9f\x93\x81 games"},
      {"edges", u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF",
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(UTF8FromUTF16(c.utf16), c.utf8) << c.name;
    EXPECT_EQ(UTF16FromUTF8(c.utf8), c.utf16) << c.name;
  }
}

TEST(UTF16Test, LoneSurrogatesBecomeReplacementCharacters) {
  const std::string replacement = "\xef\xbf\xbd";
  EXPECT_EQ(UTF8FromUTF16(std::u16string{u'a', char16_t{0xD800}, u'b'}), "a" + replacement + "b");
  // A low surrogate with nothing before it and a high surrogate with nothing after it are each
  // lone, so each gives one U+FFFD.
  EXPECT_EQ(UTF8FromUTF16(std::u16string{char16_t{0xDC00}, char16_t{0xD83D}}),
            replacement + replacement);
  EXPECT_EQ(UTF8FromUTF16(std::u16string{char16_t{0xD83D}}), replacement) << "cut at the end";
}

TEST(UTF16Test, InvalidUTF8BecomesReplacementCharacters) {
  const struct {
    std::string_view name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"cut short", "\xe2\x9c", u"\uFFFD\uFFFD"},
      {"interrupted",
       "\xe2"
       "A",
       u"\uFFFDA"},
      {"overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead", "\xff", u"\uFFFD"},
  };
  // A rejected sequence consumes one byte, so its continuation bytes are decoded again as strays:
  // the encoded surrogate gives three replacements and the value beyond U+10FFFF gives four.
  for (const auto& c : cases) EXPECT_EQ(UTF16FromUTF8(c.utf8), c.utf16) << c.name;
}

}  // namespace
}  // namespace kelvo::platform
