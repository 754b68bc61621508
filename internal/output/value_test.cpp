/*
 * Checks both float forms against a table, that each form reads back through strtod as the same
 * double, the names of non-finite values, and the display form of every kind of Value.
 */
#include "internal/output/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace kelvo::output {
namespace {

// A value with its expected display text and JSON text.
struct FloatCase {
  double value;
  const char* display;
  const char* json;
};

TEST(FloatFormTest, ShortestRoundTripInBothForms) {
  // Neighbouring rows mark where each form switches: 999999 and 1e6 for display above, 0.0001 and
  // 0.00001 for display below, 1e20 and 1e21 for JSON above, 1e-6 and 1e-7 for JSON below.
  const FloatCase cases[] = {
      {0, "0", "0"},
      {-0.0, "-0", "-0"},
      {8, "8", "8"},
      {0.5, "0.5", "0.5"},
      {-2.25, "-2.25", "-2.25"},
      {123456, "123456", "123456"},
      {999999, "999999", "999999"},
      {1e6, "1e+06", "1000000"},
      {1234567, "1.234567e+06", "1234567"},
      {1541, "1541", "1541"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001"},
      {1.5e-5, "1.5e-05", "0.000015"},
      {1e-6, "1e-06", "0.000001"},
      {1e-7, "1e-07", "1e-7"},
      {-1.25e-7, "-1.25e-07", "-1.25e-7"},
      {1e20, "1e+20", "100000000000000000000"},
      {1e21, "1e+21", "1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
      {5e-324, "5e-324", "5e-324"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {65535, "65535", "65535"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(FormatDisplayFloat(c.value), c.display) << c.display;
    EXPECT_EQ(FormatJSONFloat(c.value), c.json) << c.json;
    // Compared exactly. Because -0.0 equals 0 under ==, the sign of zero is checked only by the
    // expected strings.
    EXPECT_EQ(std::strtod(FormatDisplayFloat(c.value).c_str(), nullptr), c.value) << c.display;
    EXPECT_EQ(std::strtod(FormatJSONFloat(c.value).c_str(), nullptr), c.value) << c.json;
  }
}

TEST(FloatFormTest, NonFiniteDisplayNames) {
  EXPECT_EQ(FormatDisplayFloat(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FormatDisplayFloat(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(FormatDisplayFloat(-std::numeric_limits<double>::infinity()), "-Inf");
}

// The record row shows fields printed by value alone, names dropped, in declared order.
TEST(DisplayFormTest, EveryKindOfValue) {
  const struct {
    Value value;
    const char* want;
  } cases[] = {
      {Value(), "<nil>"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(-42), "-42"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(1e6), "1e+06"},
      {Value(8.0), "8"},
      {Value("text with spaces"), "text with spaces"},
      {Value(""), ""},
      {Value(List{}), "[]"},
      {Value(List{"a", "b"}), "[a b]"},
      {Value(List{1, Value(), List{2.5, "x"}}), "[1 <nil> [2.5 x]]"},
      {Value(Map{}), "map[]"},
      {Value(Map{{"b", 2.0}, {"a", 1.0}}), "map[a:1 b:2]"},
      // Byte order: upper case before lower case, and UTF-8 after ASCII.
      {Value(Map{{"\xc3\xa9", 1}, {"z", 2}, {"Z", 3}}), "map[Z:3 z:2 \xc3\xa9:1]"},
      {Value(Map{{"nested", Map{{"y", List{}}, {"x", Value()}}}}), "map[nested:map[x:<nil> y:[]]]"},
      {Value(Record{{{"Name", "a.prg"}, {"Size", 1024u}, {"IsDir", false}, {"Type", "file"}}}),
       "{a.prg 1024 false file}"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayForm(c.value), c.want);
}

}  // namespace
}  // namespace kelvo::output
