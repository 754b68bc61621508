#pragma once

// Flags: their declarations and the values the parser stores in them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/completion_values.h"
#include "internal/util/result.h"

namespace kelvo::cli {

// kStringArray: every use of the flag on the command line adds one value.
enum class FlagType { kString, kInt, kBool, kStringArray };

// A flag as a command declares it. Build one with StringFlag, IntFlag, BoolFlag or
// StringArrayFlag.
struct FlagDef {
  std::string name = {};
  FlagType type = FlagType::kString;
  std::string default_text = {};    // the default in text form: "", "80", "false"
  std::string usage = {};           // the help text
  char shorthand = 0;               // one-letter form, 0 for none
  bool required = false;            // the handler must not run unless the flag was given
  bool hidden = false;              // accepted but left out of help and usage texts
  ValueCompletion completion = {};  // what the flag's value completes to in a shell

  // The same flag, marked as required.
  FlagDef Required() const;
};

FlagDef StringFlag(std::string name, std::string default_value, std::string usage);
FlagDef IntFlag(std::string name, std::int64_t default_value, std::string usage);
FlagDef BoolFlag(std::string name, bool default_value, std::string usage);
// A flag that may be given several times ("--address a --address b"); no values by default.
FlagDef StringArrayFlag(std::string name, std::string usage);

// An integer literal with automatic base: decimal, 0x/0o/0b prefixes for 16/8/2, a leading
// 0 for 8, an optional sign and underscores between digits. Errors read
// `parsing "abc": invalid syntax` or `parsing "1e99": value out of range`.
Result<std::int64_t> ParseInt(std::string_view text);

// "1", "t", "T", "TRUE", "true", "True" and their "0"/"f"/"false" counterparts.
Result<bool> ParseBool(std::string_view text);

// One flag of the tree with its current value. The parser sets it from the command line;
// Changed() tells whether the command line gave it, even with a value equal to the default.
class Flag {
 public:
  explicit Flag(FlagDef def);

  const FlagDef& def() const { return def_; }
  const std::string& Name() const { return def_.name; }
  FlagType Type() const { return def_.type; }
  bool Changed() const { return changed_; }

  // Switches take "true" when given without "=value"; other flags need a value.
  bool TakesValue() const { return def_.type != FlagType::kBool; }

  // Parses `text` by the flag's type and stores it (adds it, for a string array); the error
  // is the parser's reason.
  Status Set(std::string_view text);

  const std::string& StringValue() const;
  const std::vector<std::string>& StringValues() const;
  std::int64_t IntValue() const;
  bool BoolValue() const;

  // "string", "int" or "stringArray" for flags that take a value, empty for switches.
  std::string_view TypeName() const;
  // Whether the default is the type's zero value ("", 0, false), which usage texts omit.
  bool DefaultIsZero() const;

 private:
  FlagDef def_;
  std::string string_value_;
  std::vector<std::string> string_values_;
  std::int64_t int_value_ = 0;
  bool bool_value_ = false;
  bool changed_ = false;
};

}  // namespace kelvo::cli
