#pragma once

// The parser's own texts: the usage text it prints on its errors and the standard help
// screen (which the styled renderer falls back to under --no-color).

#include <iosfwd>
#include <string>
#include <vector>

#include "internal/cli/flag.h"

namespace kelvo::cli {

class Command;

// How one visible flag is shown: `start` is "  -h, --help" or "      --name", then
// " string"/" int" for flags that take a value; `help` its help text and " (default ...)"
// for a default other than the type's zero value.
struct FlagUsage {
  std::string start;
  std::string help;
};
std::vector<FlagUsage> FlagUsageLines(const std::vector<const Flag*>& flags);

// One line per visible flag (FlagUsageLines), the help texts aligned three blanks after the
// longest start.
std::string FlagUsages(const std::vector<const Flag*>& flags);

// "Usage:", the use line, the available subcommands, "Flags:", "Global Flags:" and the
// closing "Use ... --help" line, each where it applies; ends with a line feed.
std::string UsageString(const Command& command);

// The long description (or the summary), an empty line, then the usage text.
std::string StandardHelpString(const Command& command);
void StandardHelp(const Command& command, std::ostream& out);

}  // namespace kelvo::cli
