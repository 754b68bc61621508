/*
 * Builds kelvo's help screen as one string and wraps it in a help function. RenderHelp appends its
 * sections in a fixed order: title, long description, usage, subcommand list, flag table, and a
 * closing pointer to per-command help. Usage shows only for runnable commands or ones with
 * available subcommands. NewStyledHelp fixes the styles once, from a coloured text formatter, and
 * returns a closure that checks this command line's --no-color on each call and hands over to the
 * standard renderer when it is set.
 */
#include "cmd/kelvo/help.h"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

#include "internal/cli/usage.h"
#include "internal/output/formatter.h"

namespace kelvo::app {
namespace {

// Flag names with their value types are filled to at least this width.
constexpr std::size_t kFlagColumn = 20;

}  // namespace

std::string RenderHelp(const cli::Command& command, const HelpStyles& styles) {
  std::string out = styles.title.Apply(command.Summary()) + "\n";
  if (!command.LongDescription().empty()) out += "\n" + command.LongDescription() + "\n";

  const bool has_subcommands = command.HasAvailableSubCommands();
  if (has_subcommands || command.Runnable()) {
    out += "\n" + styles.section.Apply("Usage:") + "\n";
    out += "  " + command.UseLine() + "\n";
  }
  if (has_subcommands) {
    out += "\n" + styles.section.Apply("Available Commands:") + "\n";
    for (const cli::Command* child : command.SortedCommands()) {
      // Hidden children and help-topic-only children are left out, so the list can be shorter than
      // SortedCommands().
      if (!child->IsAvailable() || child->IsHelpTopicOnly()) continue;
      // The name is padded to 15 columns before styling, so the style wraps the padding too and
      // the summaries line up; a longer name pushes its own summary further right.
      out += "  " + styles.command.Apply(fmt::format("{:<15}", child->Name())) + "  " +
             child->Summary() + "\n";
    }
  }

  const std::vector<cli::FlagUsage> flags = cli::FlagUsageLines(command.AllFlags());
  if (!flags.empty()) {
    std::size_t width = kFlagColumn;
    // The column is as wide as the longest flag start, but never under 20: starts of 12 and 27
    // characters give a width of 27, so every help text begins at column 29.
    for (const cli::FlagUsage& flag : flags) width = std::max(width, flag.start.size());
    out += "\n" + styles.section.Apply("Flags:") + "\n";
    for (const cli::FlagUsage& flag : flags) {
      out += styles.flag.Apply(fmt::format("{:<{}}", flag.start, width)) + "  " + flag.help + "\n";
    }
  }

  if (has_subcommands) {
    out += fmt::format("\nUse \"{} [command] --help\" for more information about a command.\n",
                       command.CommandPath());
  }
  return out;
}

cli::HelpFunc NewStyledHelp(cli::HelpFunc standard) {
  // The screen is styled whatever --json says; the terminal decides about colour.
  output::Formatter colored(output::OutputMode::kText, /*no_color=*/false);
  HelpStyles styles{colored.GetTitleStyle(), colored.GetSectionStyle(), colored.GetCommandStyle(),
                    colored.GetFlagStyle()};
  return [standard = std::move(standard), styles](const cli::Command& command, std::ostream& out) {
    const cli::Flag* no_color = command.LookupFlag("no-color");
    // Only a bool flag named no-color that is on switches renderers; a missing flag or one of
    // another type keeps the styled screen.
    if (no_color != nullptr && no_color->Type() == cli::FlagType::kBool && no_color->BoolValue()) {
      standard(command, out);
      return;
    }
    out << RenderHelp(command, styles);
    out.flush();
  };
}

}  // namespace kelvo::app
