#include "internal/cli/usage.h"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

#include "internal/cli/command.h"
#include "internal/cli/quote.h"

namespace kelvo::cli {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string TrimRight(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

// Continuation lines of a help text start in the help-text column.
std::string IndentContinuations(const std::string& text, size_t column) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(column, ' ');
  }
  return out;
}

}  // namespace

std::vector<FlagUsage> FlagUsageLines(const std::vector<const Flag*>& flags) {
  std::vector<FlagUsage> lines;
  for (const Flag* flag : flags) {
    const FlagDef& def = flag->def();
    if (def.hidden) continue;
    FlagUsage line;
    line.start = def.shorthand != 0 ? fmt::format("  -{}, --{}", def.shorthand, def.name)
                                    : fmt::format("      --{}", def.name);
    if (!flag->TypeName().empty()) line.start += fmt::format(" {}", flag->TypeName());
    line.help = def.usage;
    if (!flag->DefaultIsZero()) {
      line.help += flag->Type() == FlagType::kString
                       ? fmt::format(" (default {})", Quote(def.default_text))
                       : fmt::format(" (default {})", def.default_text);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string FlagUsages(const std::vector<const Flag*>& flags) {
  const std::vector<FlagUsage> lines = FlagUsageLines(flags);
  size_t widest = 0;
  for (const FlagUsage& line : lines) widest = std::max(widest, line.start.size());
  std::string out;
  size_t column = widest + 3;
  for (const FlagUsage& line : lines) {
    out += line.start;
    out.append(column - line.start.size(), ' ');
    out += IndentContinuations(line.help, column);
    out += '\n';
  }
  return out;
}

std::string UsageString(const Command& command) {
  std::string out = "Usage:";
  bool has_subcommands = command.HasAvailableSubCommands();
  if (command.Runnable()) out += "\n  " + command.UseLine();
  if (has_subcommands) {
    out += "\n  " + command.CommandPath() + " [command]";
    out += "\n\nAvailable Commands:";
    for (const Command* child : command.SortedCommands()) {
      if (!child->IsAvailable() && child->Name() != "help") continue;
      out += fmt::format("\n  {:<{}} {}", child->Name(), child->NamePadding(), child->Summary());
    }
  }
  std::vector<const Flag*> local = command.LocalFlags();
  if (!local.empty()) out += "\n\nFlags:\n" + TrimRight(FlagUsages(local));
  std::vector<const Flag*> inherited = command.InheritedFlags();
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + TrimRight(FlagUsages(inherited));
  if (has_subcommands) {
    out += fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.",
                       command.CommandPath());
  }
  out += '\n';
  return out;
}

std::string StandardHelpString(const Command& command) {
  std::string out;
  const std::string& text =
      command.LongDescription().empty() ? command.Summary() : command.LongDescription();
  if (!text.empty()) out += TrimRight(text) + "\n\n";
  if (command.Runnable() || !command.Commands().empty()) out += UsageString(command);
  return out;
}

void StandardHelp(const Command& command, std::ostream& out) {
  out << StandardHelpString(command);
  out.flush();
}

}  // namespace kelvo::cli
