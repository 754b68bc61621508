/*
 * Parses flag values from text and keeps them for each flag. The FlagDef factories turn typed
 * defaults into default_text, and a Flag's constructor runs that text through Set, the same path
 * command-line values take, so a default that does not parse throws at construction. Set
 * dispatches on the type to ParseInt or ParseBool, which share ParseMagnitude's automatic-base
 * digit loop and its two error messages. Only a successful Set marks the flag changed. The typed
 * getters throw logic_error when asked for a type the flag does not hold.
 */
#include "internal/cli/flag.h"

#include <limits>
#include <stdexcept>

#include "internal/cli/quote.h"

namespace kelvo::cli {
namespace {

// ASCII-only lower case that ignores the locale, so prefixes like 0X and hex digits like F compare
// as lower case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

tl::unexpected<std::string> SyntaxError(std::string_view text) {
  return Fail("parsing " + Quote(text) + ": invalid syntax");
}

tl::unexpected<std::string> RangeError(std::string_view text) {
  return Fail("parsing " + Quote(text) + ": value out of range");
}

// Underscores may only separate digits (a base prefix counts as a digit).
bool UnderscoresOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = Lower(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      // Any other character is left for ParseMagnitude to reject; here it only matters that it
      // never touches an underscore.
      if (saw == '_') return false;
      saw = '!';
    }
  }
  // A trailing underscore fails because "1_" ends with saw '_'. For "1__0", '1' sets '0', the
  // first '_' is allowed, and the second finds saw '_' and fails.
  return saw != '_';
}

// The magnitude of an unsigned literal with automatic base; `whole` is the text for errors.
Result<std::uint64_t> ParseMagnitude(std::string_view s, std::string_view whole) {
  if (s.empty()) return SyntaxError(whole);
  std::string_view digits = s;
  unsigned base = 10;
  // A leading 0 picks the base. 0b, 0o and 0x need at least one more character; otherwise the rest
  // is octal. So "0x" becomes octal digits "x" and fails as syntax, while "0" alone gives octal
  // with no digits, which is 0.
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2, digits = s.substr(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8, digits = s.substr(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16, digits = s.substr(2);
    } else {
      base = 8, digits = s.substr(1);
    }
  }
  std::uint64_t n = 0;
  bool underscores = false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char raw : digits) {
    char c = Lower(raw);
    unsigned digit;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return SyntaxError(whole);
    }
    if (digit >= base) return SyntaxError(whole);
    // The overflow test runs before multiplying: n*base+digit exceeds 2^64-1 exactly when n >
    // (max-digit)/base with integer division, so the next step never wraps.
    if (n > (kMax - digit) / base) return RangeError(whole);
    n = n * base + digit;
  }
  // Underscores are skipped in the loop and checked on the whole text afterwards, prefix included,
  // because what matters is where they stand, not their value.
  if (underscores && !UnderscoresOK(s)) return SyntaxError(whole);
  return n;
}

}  // namespace

// Returns a modified copy, so it can be chained on a factory result inside a braced list while the
// original stays untouched.
FlagDef FlagDef::Required() const {
  FlagDef copy = *this;
  copy.required = true;
  return copy;
}

FlagDef StringFlag(std::string name, std::string default_value, std::string usage) {
  return FlagDef{.name = std::move(name),
                 .type = FlagType::kString,
                 .default_text = std::move(default_value),
                 .usage = std::move(usage)};
}

// The default is stored as decimal text from to_string, so DefaultIsZero can compare it with "0".
FlagDef IntFlag(std::string name, std::int64_t default_value, std::string usage) {
  return FlagDef{.name = std::move(name),
                 .type = FlagType::kInt,
                 .default_text = std::to_string(default_value),
                 .usage = std::move(usage)};
}

FlagDef BoolFlag(std::string name, bool default_value, std::string usage) {
  return FlagDef{.name = std::move(name),
                 .type = FlagType::kBool,
                 .default_text = default_value ? "true" : "false",
                 .usage = std::move(usage)};
}

// default_text stays empty, and the Flag constructor never parses it for this type.
FlagDef StringArrayFlag(std::string name, std::string usage) {
  return FlagDef{
      .name = std::move(name), .type = FlagType::kStringArray, .usage = std::move(usage)};
}

Result<std::int64_t> ParseInt(std::string_view text) {
  if (text.empty()) return SyntaxError(text);
  std::string_view s = text;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The sign is stripped first, but errors still quote the full text, so a lone "-" reports
  // parsing "-".
  Result<std::uint64_t> magnitude = ParseMagnitude(s, text);
  if (!magnitude) return tl::unexpected(magnitude.error());
  // The limit is 2^63. A positive magnitude must be below it, while a negative one may equal it,
  // since -2^63 is INT64_MIN and no positive int64 holds 2^63.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (!negative && *magnitude >= kLimit) return RangeError(text);
  if (negative && *magnitude > kLimit) return RangeError(text);
  // Negating in uint64 wraps modulo 2^64, so a magnitude of 2^63 yields the bit pattern of
  // INT64_MIN and 5 yields that of -5.
  if (negative) return static_cast<std::int64_t>(0 - *magnitude);
  return static_cast<std::int64_t>(*magnitude);
}

// Only these exact spellings are accepted; mixed case such as "tRUE", or words like "yes", are
// syntax errors.
Result<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  return SyntaxError(text);
}

Flag::Flag(FlagDef def) : def_(std::move(def)) {
  if (def_.type == FlagType::kStringArray) return;  // starts with no values
  // A default that does not parse is a mistake in a declaration, not a user error.
  if (Status set = Set(def_.default_text); !set) {
    throw std::logic_error("flag --" + def_.name + ": bad default: " + set.error());
  }
  changed_ = false;
}

Status Flag::Set(std::string_view text) {
  switch (def_.type) {
    case FlagType::kString:
      string_value_ = std::string(text);
      break;
    case FlagType::kStringArray:
      string_values_.emplace_back(text);
      break;
    case FlagType::kInt: {
      Result<std::int64_t> value = ParseInt(text);
      // Returning before the assignment leaves the previous value and changed_ as they were.
      if (!value) return tl::unexpected(value.error());
      int_value_ = *value;
      break;
    }
    case FlagType::kBool: {
      Result<bool> value = ParseBool(text);
      if (!value) return tl::unexpected(value.error());
      bool_value_ = *value;
      break;
    }
  }
  // Raised on every successful Set, even when the value equals the default or a string array
  // receives a repeated entry.
  changed_ = true;
  return {};
}

const std::string& Flag::StringValue() const {
  if (def_.type != FlagType::kString) {
    throw std::logic_error("flag --" + def_.name + " is not a string flag");
  }
  return string_value_;
}

const std::vector<std::string>& Flag::StringValues() const {
  if (def_.type != FlagType::kStringArray) {
    throw std::logic_error("flag --" + def_.name + " is not a string array flag");
  }
  return string_values_;
}

std::int64_t Flag::IntValue() const {
  if (def_.type != FlagType::kInt) {
    throw std::logic_error("flag --" + def_.name + " is not an integer flag");
  }
  return int_value_;
}

bool Flag::BoolValue() const {
  if (def_.type != FlagType::kBool) {
    throw std::logic_error("flag --" + def_.name + " is not a switch");
  }
  return bool_value_;
}

std::string_view Flag::TypeName() const {
  switch (def_.type) {
    case FlagType::kString:
      return "string";
    case FlagType::kInt:
      return "int";
    case FlagType::kBool:
      // Switches take no value and so name no type; FlagTerm then prints no italic placeholder.
      return "";
    case FlagType::kStringArray:
      return "stringArray";
  }
  return "";
}

bool Flag::DefaultIsZero() const {
  switch (def_.type) {
    case FlagType::kString:
    case FlagType::kStringArray:
      return def_.default_text.empty();
    case FlagType::kInt:
      // This is an exact text match; int defaults come from to_string, so only 0 yields "0".
      return def_.default_text == "0";
    case FlagType::kBool:
      return def_.default_text == "false";
  }
  return true;
}

}  // namespace kelvo::cli
