/*
 * Checks EncodeJSON and QuoteJSON against exact expected text: the layout of scalars and of empty
 * and nested containers, string escaping including bytes outside valid UTF-8, and the error for
 * non-finite doubles. Each test runs a table of cases in a loop.
 */
#include "internal/output/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kelvo::output {
namespace {

// The float cases pin the number format: 1e6 prints as "1000000" and 8.0 as "8", while 1e-7 and
// 1e21 switch to exponent form. Empty containers stay on one line, as "[]" or "{}".
TEST(EncodeJSONTest, Documents) {
  const struct {
    Value value;
    std::string want;
  } cases[] = {
      {Value(), "null"},
      {Value(true), "true"},
      {Value(-7), "-7"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(1e6), "1000000"},
      {Value(8.0), "8"},
      {Value(1e-7), "1e-7"},
      {Value(1e21), "1e+21"},
      {Value(Map{}), "{}"},
      {Value(List{}), "[]"},
      {Value(Record{}), "{}"},
      {Value(List{1, "a"}), "[\n  1,\n  \"a\"\n]"},
      {Value(Map{{"success", true},
                 {"message", "Wrote file to memory"},
                 {"data", Map{{"size", 1000}, {"file", "screen.bin"}, {"address", "$0400"}}}}),
       "{\n"
       "  \"data\": {\n"
       "    \"address\": \"$0400\",\n"
       "    \"file\": \"screen.bin\",\n"
       "    \"size\": 1000\n"
       "  },\n"
       "  \"message\": \"Wrote file to memory\",\n"
       "  \"success\": true\n"
       "}"},
      {Value(Map{{"b", Map{}}, {"a", List{}}, {"B", Value()}}),
       "{\n  \"B\": null,\n  \"a\": [],\n  \"b\": {}\n}"},
      // Records keep their declared field order rather than sorting.
      {Value(List{Record{{{"Name", "games"}, {"Size", 0u}, {"IsDir", true}, {"Type", "dir"}}}}),
       "[\n"
       "  {\n"
       "    \"Name\": \"games\",\n"
       "    \"Size\": 0,\n"
       "    \"IsDir\": true,\n"
       "    \"Type\": \"dir\"\n"
       "  }\n"
       "]"},
      {Value(List{List{List{}}, Map{{"k", List{Map{}}}}}),
       "[\n  [\n    []\n  ],\n  {\n    \"k\": [\n      {}\n    ]\n  }\n]"},
  };
  // ASSERT ends the test at the first case that fails to encode, printing the encoder's error.
  for (const auto& c : cases) {
    Result<std::string> got = EncodeJSON(c.value);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(EncodeJSONTest, StringEscaping) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a href=x>&amp;", R"("\u003ca href=x\u003e\u0026amp;")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
      {"caf\xc3\xa9 \xf0\x9f\x93\x81", "\"caf\xc3\xa9 \xf0\x9f\x93\x81\""},
      // Each byte outside valid UTF-8 becomes one replacement character.
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82"
       "a",
       R"("\ufffd\ufffda")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong "/"
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate half
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xf0\x9f\x93", R"("\ufffd\ufffd\ufffd")"},            // cut short at the end
  };
  // Each input goes through QuoteJSON and, as a string Value, through EncodeJSON, so both paths
  // must agree. The result is dereferenced without a check, since string values always encode.
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteJSON(c.in), c.want) << c.in;
    EXPECT_EQ(*EncodeJSON(Value(c.in)), c.want) << c.in;
  }
  // Keys are escaped like any other text.
  EXPECT_EQ(*EncodeJSON(Value(Map{{"a&b", 1}})), "{\n  \"a\\u0026b\": 1\n}");
}

// A single non-finite double anywhere fails the whole document, even one inside a list within a
// map or in a record field. The message shows its display form, such as "+Inf" or "-Inf".
TEST(EncodeJSONTest, NonFiniteNumbersHaveNoJSONForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Value value;
    const char* error;
  } cases[] = {
      {Value(nan), "json: unsupported value: NaN"},
      {Value(inf), "json: unsupported value: +Inf"},
      {Value(Map{{"a", 1}, {"deep", List{Map{{"x", -inf}}}}}), "json: unsupported value: -Inf"},
      {Value(Record{{{"Size", nan}}}), "json: unsupported value: NaN"},
  };
  for (const auto& c : cases) {
    Result<std::string> got = EncodeJSON(c.value);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  }
}

}  // namespace
}  // namespace kelvo::output
