/*
 * Tests integer and boolean parsing, a Flag's value handling, and the quoting and edit-distance
 * helpers. Each test is a table of inputs checked against exact outputs or error texts.
 */
#include "internal/cli/flag.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "internal/cli/parse.h"
#include "internal/cli/quote.h"

namespace kelvo::cli {
namespace {

TEST(ParseIntTest, AutomaticBase) {
  struct Case {
    std::string text;
    std::int64_t want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"80", 80},
           {"0", 0},
           {"-5", -5},
           {"+5", 5},
           {"0x1F90", 8080},
           {"0X1f90", 8080},
           {"017", 15},
           {"0o17", 15},
           {"0b101", 5},
           {"1_000", 1000},
           {"0x_1F", 31},
           {"9223372036854775807", INT64_MAX},
           {"-9223372036854775808", INT64_MIN},
       }) {
    Result<std::int64_t> got = ParseInt(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseIntTest, Errors) {
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "parsing \"\": invalid syntax"},
           {"abc", "parsing \"abc\": invalid syntax"},
           {"0x", "parsing \"0x\": invalid syntax"},
           {"08", "parsing \"08\": invalid syntax"},
           {"1.5", "parsing \"1.5\": invalid syntax"},
           {" 1", "parsing \" 1\": invalid syntax"},
           {"-", "parsing \"-\": invalid syntax"},
           {"1__0", "parsing \"1__0\": invalid syntax"},
           {"_1", "parsing \"_1\": invalid syntax"},
           {"1_", "parsing \"1_\": invalid syntax"},
           {"9223372036854775808", "parsing \"9223372036854775808\": value out of range"},
           {"-9223372036854775809", "parsing \"-9223372036854775809\": value out of range"},
           {"99999999999999999999", "parsing \"99999999999999999999\": value out of range"},
       }) {
    Result<std::int64_t> got = ParseInt(c.text);
    ASSERT_FALSE(got) << c.text << " gave " << *got;
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(ParseBoolTest, Words) {
  for (const char* on : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(on), true);
  for (const char* off : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(ParseBool(off), false);
  }
  // Matching is exact: there is no case folding beyond the listed spellings, and no other words
  // are accepted.
  for (const char* bad : {"", "yes", "tRUE", "2"}) EXPECT_FALSE(ParseBool(bad)) << bad;
}

TEST(FlagTest, KeepsTheOldValueWhenTheNewOneDoesNotParse) {
  Flag port(IntFlag("port", 80, "HTTP port"));
  EXPECT_FALSE(port.Changed());
  // A failed Set must leave both the value and Changed untouched.
  EXPECT_FALSE(port.Set("x"));
  EXPECT_EQ(port.IntValue(), 80);
  EXPECT_FALSE(port.Changed());
  EXPECT_TRUE(port.Set("81"));
  EXPECT_EQ(port.IntValue(), 81);
  EXPECT_TRUE(port.Changed());
  // Reading through the wrong typed getter throws instead of returning a default.
  EXPECT_THROW(port.StringValue(), std::logic_error);
}

TEST(QuoteTest, EscapesWhatWouldNotShow) {
  EXPECT_EQ(Quote("drive"), "\"drive\"");
  EXPECT_EQ(Quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Quote("\t\n\x01\x7f"), "\"\\t\\n\\x01\\x7f\"");
  EXPECT_EQ(Quote("caf\xc3\xa9"), "\"caf\xc3\xa9\"");  // printable UTF-8 stays
  // The literal is split so that 'a' is not swallowed into the \xff escape, since a C++ hex escape
  // takes every following hex digit.
  EXPECT_EQ(Quote("\xff"
                  "a\xc3"),
            "\"\\xffa\\xc3\"");  // invalid bytes
  // Split for the same reason: 'b' is a hex digit and would extend the \xa0 escape.
  EXPECT_EQ(Quote("a\xc2\xa0"
                  "b"),
            "\"a\\u00a0b\"");  // no-break space
  EXPECT_EQ(QuoteChar('x'), "'x'");
  EXPECT_EQ(QuoteChar('\''), "'\\''");
  EXPECT_EQ(QuoteChar('"'), "'\"'");
  EXPECT_EQ(BackquoteList({"bogus"}), "[`bogus`]");
  // Elements with a backquote or a control character fall back to double quotes, the others are
  // backquoted, and all are separated by spaces.
  EXPECT_EQ(BackquoteList({"a b", "c`d", "e\n"}), "[`a b` \"c`d\" \"e\\n\"]");
  EXPECT_EQ(BackquoteList({}), "[]");
}

TEST(EditDistanceTest, IgnoresCase) {
  EXPECT_EQ(EditDistance("drive", "drives"), 1u);
  EXPECT_EQ(EditDistance("DRIVES", "drives"), 0u);
  // The distance from an empty string is the other string's length, here two insertions.
  EXPECT_EQ(EditDistance("", "fs"), 2u);
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
}

}  // namespace
}  // namespace kelvo::cli
