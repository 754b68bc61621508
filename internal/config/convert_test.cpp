#include "internal/config/convert.h"

#include <limits>

#include <gtest/gtest.h>

namespace tl {

// Readable failure messages for results.
template <typename T>
void PrintTo(const expected<T, std::string>& result, std::ostream* os) {
  if (result) {
    *os << ::testing::PrintToString(*result);
  } else {
    *os << "error \"" << result.error() << "\"";
  }
}

}  // namespace tl

namespace kelvo::config {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct LiteralCase {
  std::string_view text;
  std::optional<std::int64_t> value;  // nullopt: fails
  std::string_view reason = "";
};

TEST(ParseIntLiteralTest, ReadsEveryBase) {
  const LiteralCase cases[] = {
      {"0", 0},
      {"80", 80},
      {"+80", 80},
      {"-80", -80},
      {"0x1F90", 8080},
      {"0X1f90", 8080},
      {"-0x10", -16},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0B101", 5},
      {"017", 15},
      {"00", 0},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
      {"", std::nullopt, "invalid syntax"},
      {"-", std::nullopt, "invalid syntax"},
      {"abc", std::nullopt, "invalid syntax"},
      {"08", std::nullopt, "invalid syntax"},
      {"0x", std::nullopt, "invalid syntax"},
      {"0b", std::nullopt, "invalid syntax"},
      {"0b102", std::nullopt, "invalid syntax"},
      {"0x1G", std::nullopt, "invalid syntax"},
      {" 80", std::nullopt, "invalid syntax"},
      {"80 ", std::nullopt, "invalid syntax"},
      {"8.5", std::nullopt, "invalid syntax"},
      {"--8", std::nullopt, "invalid syntax"},
      {"9223372036854775808", std::nullopt, "value out of range"},
      {"-9223372036854775809", std::nullopt, "value out of range"},
      {"0x8000000000000000", std::nullopt, "value out of range"},
      {"99999999999999999999999", std::nullopt, "value out of range"},
  };
  for (const LiteralCase& c : cases) {
    Result<std::int64_t> got = ParseIntLiteral(c.text);
    if (c.value) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.value) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text << " gave " << *got;
      EXPECT_EQ(got.error(), c.reason) << c.text;
    }
  }
}

TEST(ParseBoolWordTest, KnowsExactlyTheBooleanWords) {
  for (std::string_view word : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(ParseBoolWord(word), true) << word;
  }
  for (std::string_view word : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(ParseBoolWord(word), false) << word;
  }
  for (std::string_view word : {"", "yes", "no", "on", "TRue", " true", "2", "01"}) {
    EXPECT_EQ(ParseBoolWord(word), std::nullopt) << word;
  }
}

template <typename T>
struct ConvertCase {
  RawValue raw;
  Result<T> want;
};

std::string Describe(const RawValue& raw) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) return "text \"" + v + "\"";
        if constexpr (std::is_same_v<V, Unconvertible>) return "unconvertible " + v.type;
        if constexpr (std::is_same_v<V, bool>) return v ? "switch on" : "switch off";
        if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, bool>) {
          return "number " + std::to_string(v);
        }
      },
      raw);
}

template <typename T>
void Check(Result<T> (*convert)(std::string_view, const RawValue&), const std::string& key,
           const std::vector<ConvertCase<T>>& cases) {
  for (const ConvertCase<T>& c : cases) {
    EXPECT_EQ(convert(key, c.raw), c.want) << Describe(c.raw);
  }
}

TEST(ConvertTest, Port) {
  Check<std::int64_t>(
      ToInt, "port",
      {
          {std::int64_t{8080}, 8080},
          {std::int64_t{-1}, -1},
          {8080.9, 8080},
          {-2.7, -2},
          {true, 1},
          {false, 0},
          {std::string("8080"), 8080},
          {std::string("0x1F90"), 8080},
          {std::string(""), 0},
          {-9223372036854775808.0, kMin},
          {std::string("abc"), Fail("cannot parse 'port' as int: \"abc\": invalid syntax")},
          {std::string("99999999999999999999"),
           Fail("cannot parse 'port' as int: \"99999999999999999999\": value out of range")},
          {1e30, Fail("cannot parse 'port' as int: "
                      "1000000000000000000000000000000: value out of range")},
          {9223372036854775808.0,
           Fail("cannot parse 'port' as int: 9223372036854776000: value out of range")},
          {std::numeric_limits<double>::quiet_NaN(),
           Fail("cannot parse 'port' as int: NaN: value out of range")},
          {-std::numeric_limits<double>::infinity(),
           Fail("cannot parse 'port' as int: -Inf: value out of range")},
          {Unconvertible{"array"}, Fail("cannot parse 'port' as int: unsupported type array")},
      });
}

TEST(ConvertTest, FTPPortMustBeATCPPort) {
  Check<std::uint16_t>(
      ToPortNumber, "ftp_port",
      {
          {std::int64_t{2121}, 2121},
          {std::int64_t{1}, 1},
          {std::int64_t{65535}, 65535},
          {21.9, 21},
          {true, 1},
          {std::string("0x850"), 2128},
          {std::string("021"), 17},
          {std::int64_t{0}, Fail("cannot parse 'ftp_port' as port: 0: value out of range")},
          {std::string(""), Fail("cannot parse 'ftp_port' as port: 0: value out of range")},
          {std::int64_t{65536}, Fail("cannot parse 'ftp_port' as port: 65536: value out of range")},
          {std::int64_t{-21}, Fail("cannot parse 'ftp_port' as port: -21: value out of range")},
          {std::string("ftp"), Fail("cannot parse 'ftp_port' as int: \"ftp\": invalid syntax")},
          {Unconvertible{"table"}, Fail("cannot parse 'ftp_port' as int: unsupported type table")},
      });
}

TEST(ConvertTest, Switch) {
  Check<bool>(
      ToSwitch, "verbose",
      {
          {true, true},
          {false, false},
          {std::int64_t{2}, true},
          {std::int64_t{0}, false},
          {0.5, true},
          {0.0, false},
          {std::string("1"), true},
          {std::string("True"), true},
          {std::string("F"), false},
          {std::string(""), false},
          {std::string("yes"), Fail("cannot parse 'verbose' as bool: \"yes\": invalid syntax")},
          {Unconvertible{"date"}, Fail("cannot parse 'verbose' as bool: unsupported type date")},
      });
}

TEST(ConvertTest, Text) {
  Check<std::string>(
      ToText, "host",
      {
          {std::string("c64.local"), std::string("c64.local")},
          {std::string(""), std::string("")},
          {std::int64_t{-42}, std::string("-42")},
          {1.5, std::string("1.5")},
          {100.0, std::string("100")},
          {1e21, std::string("1000000000000000000000")},
          {1e-7, std::string("0.0000001")},
          {-0.25, std::string("-0.25")},
          {123456.789, std::string("123456.789")},
          {0.0, std::string("0")},
          {true, std::string("1")},
          {false, std::string("0")},
          {Unconvertible{"array"}, Fail("cannot parse 'host' as string: unsupported type array")},
      });
}

}  // namespace
}  // namespace kelvo::config
