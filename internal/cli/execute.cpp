/*
 * Runs one command line against a command tree. Execute calls AddHelpCommand, finds the target
 * command, parses its flags unless the command opts out, and may switch a bare root to its
 * `version` command. It then either shows help, or checks the argument rule, runs the nearest
 * pre-run hook, checks required flags and calls the handler. Failures after the command is found
 * go through CommandError, which writes the message and usage to the command's error stream and
 * returns the bare message.
 */
#include "internal/cli/execute.h"

#include <ostream>

#include <fmt/format.h>

#include "internal/cli/command.h"
#include "internal/cli/parse.h"
#include "internal/cli/quote.h"
#include "internal/cli/usage.h"

namespace kelvo::cli {
namespace {

// Treats the handler's arguments as a command path from the root. An unknown path is reported on
// the error stream with the root's usage, but the handler returns normally, so Execute still
// reports success.
void RunHelpCommand(const Context& ctx) {
  Command& root = ctx.command().Root();
  FindResult found = Find(root, ctx.Args());
  if (!found.error.empty()) {
    root.Err() << "Unknown help topic " << BackquoteList(ctx.Args()) << "\n" << UsageString(root);
    root.Err().flush();
    return;
  }
  found.command->Help()(*found.command, root.Out());
}

// Reports an error of the found command: the message, then its usage and an empty line.
tl::unexpected<std::string> CommandError(const Command& command, const std::string& message) {
  std::ostream& err = command.Err();
  err << "Error: " << message << "\n" << UsageString(command) << "\n";
  err.flush();
  return Fail(message);
}

Status CheckRequiredFlags(const Command& command) {
  std::vector<std::string> missing;
  for (const Flag* flag : command.AcceptedFlags()) {
    // Only flags marked required and not given on the line are collected, in the order
    // AcceptedFlags yields them.
    if (flag->def().required && !flag->Changed()) missing.push_back(flag->Name());
  }
  if (missing.empty()) return {};
  // With "tracks" missing this gives: required flag(s) "tracks" not set. Two names would be joined
  // as a", "b inside the outer quotes.
  return Fail(fmt::format("required flag(s) \"{}\" not set", fmt::join(missing, "\", \"")));
}

// The root's `version` command when the root was given its own --version switch, else the
// root itself.
Command* VersionCommand(Command& root) {
  const Flag* version = root.LookupFlag("version");
  // A --version that is not a bool switch, or is set false (--version=false), leaves the root as
  // the target.
  if (version == nullptr || version->Type() != FlagType::kBool || !version->BoolValue()) {
    return &root;
  }
  Command* command = root.FindChild("version");
  return command != nullptr ? command : &root;
}

}  // namespace

void AddHelpCommand(Command& root) {
  // Execute calls this on every run, so this check keeps a second Execute on the same root from
  // adding a second help command.
  for (const auto& child : root.Commands()) {
    if (child->IsHelpCommand()) return;
  }
  root.AddHelpCommand({
      .use = "help [command]",
      .summary = "Help about any command",
      .long_description = fmt::format("Help provides help for any command in the application.\n"
                                      "Simply type {} help [path to command] for full details.",
                                      root.Name()),
      .run = RunHelpCommand,
  });
}

Status Execute(Command& root, const std::vector<std::string>& args) {
  AddHelpCommand(root);
  FindResult found = Find(root, args);
  if (!found.error.empty()) {
    root.Err() << "Error: " << found.error << "\n"
               << fmt::format("Run '{} --help' for usage.\n", found.command->CommandPath());
    root.Err().flush();
    return Fail(found.error);
  }
  Command* target = found.command;

  // With flag parsing disabled, every word after the command words goes to the handler unchanged,
  // including "--", "-h" and unknown flags.
  Result<std::vector<std::string>> positional = found.rest;
  if (!target->def().disable_flag_parsing) positional = ParseFlags(*target, found.rest);
  if (!positional) return CommandError(*target, positional.error());

  const Flag* help = target->LookupFlag("help");
  bool help_asked = help != nullptr && help->Type() == FlagType::kBool && help->BoolValue();
  // Only a bare root is redirected, and only without help, so "--version --help" still shows the
  // root's help.
  if (target == &root && !help_asked) target = VersionCommand(root);
  Command& command = *target;
  if (help_asked || !command.Runnable()) {
    command.Help()(command, command.Out());
    return {};
  }

  if (Status rule = command.Rule().Check(positional->size()); !rule) {
    return CommandError(command, rule.error());
  }

  Context ctx(command, std::move(*positional));
  // Walks from the command up to the root and runs only the first hook found; hooks further up are
  // skipped.
  for (const Command* c = &command; c != nullptr; c = c->Parent()) {
    if (c->PreRunHook()) {
      c->PreRunHook()(ctx);
      break;
    }
  }

  // This comes after the hook, so a missing required flag is reported only once the hook has
  // already run.
  if (Status required = CheckRequiredFlags(command); !required) {
    return CommandError(command, required.error());
  }
  command.Run()(ctx);
  return {};
}

}  // namespace kelvo::cli
