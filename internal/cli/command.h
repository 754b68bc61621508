#pragma once

// The command tree: commands declared as data (use line, texts, argument rule, flags,
// handler), groups as commands without a handler, persistent flags that every descendant
// accepts, and the help renderer that a command takes from its nearest ancestor.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/completion_values.h"
#include "internal/cli/flag.h"
#include "internal/util/result.h"

namespace kelvo::cli {

class Command;

// How many positional arguments a command takes.
struct ArgRule {
  enum class Kind { kAny, kExact, kAtMost, kRange, kAtLeast };
  Kind kind = Kind::kAny;
  int n = 0;    // the most arguments (kExact, kAtMost, kRange)
  int min = 0;  // the fewest (kRange, kAtLeast)

  // "accepts %d arg(s), received %d", "accepts at most %d arg(s), received %d" or
  // "accepts between %d and %d arg(s), received %d" or "requires at least %d arg(s), received %d".
  Status Check(size_t received) const;
};

inline ArgRule AnyArgs() { return {}; }
inline ArgRule ExactArgs(int n) { return {ArgRule::Kind::kExact, n}; }
inline ArgRule MaximumNArgs(int n) { return {ArgRule::Kind::kAtMost, n}; }
inline ArgRule RangeArgs(int min, int max) { return {ArgRule::Kind::kRange, max, min}; }
inline ArgRule MinimumNArgs(int min) { return {ArgRule::Kind::kAtLeast, 0, min}; }

// What a handler (or a pre-run hook) sees: the command that runs, its positional
// arguments and its flags, the inherited ones included.
class Context {
 public:
  Context(Command& command, std::vector<std::string> args)
      : command_(command), args_(std::move(args)) {}

  Command& command() const { return command_; }
  const std::vector<std::string>& Args() const { return args_; }

  // The value of a flag of the command; asking for an undeclared flag or with the wrong
  // type is a programming error (std::logic_error).
  const std::string& GetString(std::string_view name) const;
  const std::vector<std::string>& GetStrings(std::string_view name) const;
  std::int64_t GetInt(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  // Whether the command line gave the flag.
  bool Changed(std::string_view name) const;

 private:
  Command& command_;
  std::vector<std::string> args_;
};

using Handler = std::function<void(const Context&)>;
// Writes the help screen of a command.
using HelpFunc = std::function<void(const Command&, std::ostream&)>;

// A command as declared. Fill it with designated initializers:
//   {.use = "stop <stream>", .summary = "Stop a stream", .args = cli::ExactArgs(1), ...}
struct CommandDef {
  std::string use = {};               // name first, then a synopsis: "mount <drive> <image>"
  std::string summary = {};           // one line, shown in command lists and as the help title
  std::string long_description = {};  // shown by help; may span lines
  ArgRule args = AnyArgs();
  // What each positional argument completes to in a shell, by position; arguments past
  // the end of the list complete to nothing.
  std::vector<ValueCompletion> arg_completions = {};
  std::vector<FlagDef> flags = {};  // local flags
  Handler run = {};                 // empty for groups and the root
  bool hidden = false;              // runnable but left out of lists and suggestions
  // Every word after the command's name reaches the handler as an argument, flags
  // included, unparsed (for commands that receive other command lines, like completion
  // requests). Such a command never shows help of its own.
  bool disable_flag_parsing = false;
};

class Command {
 public:
  explicit Command(CommandDef def);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Adds a subcommand and returns it, for adding its own subcommands.
  Command& AddCommand(CommandDef def);
  // Adds the built-in help command, which lists and suggestions leave out.
  Command& AddHelpCommand(CommandDef def);
  bool IsHelpCommand() const { return parent_ != nullptr && parent_->help_command_ == this; }
  // Declares a flag on this command that all its descendants accept too.
  void AddPersistentFlag(FlagDef def);
  // The root's hook, run before the handler of any command below it (nearest ancestor's).
  void SetPersistentPreRun(Handler hook) { pre_run_ = std::move(hook); }
  void SetHelpFunc(HelpFunc help) { help_ = std::move(help); }
  // Where the parser writes help (out) and its errors (err); the root's are used.
  void SetOutput(std::ostream* out, std::ostream* err);

  const CommandDef& def() const { return def_; }
  std::string Name() const;  // the first word of the use line
  const std::string& Use() const { return def_.use; }
  const std::string& Summary() const { return def_.summary; }
  const std::string& LongDescription() const { return def_.long_description; }
  const ArgRule& Rule() const { return def_.args; }
  bool Hidden() const { return def_.hidden; }
  const Handler& Run() const { return def_.run; }
  bool Runnable() const { return static_cast<bool>(def_.run); }

  Command* Parent() const { return parent_; }
  const Command& Root() const;
  Command& Root();
  // Subcommands in the order they were added.
  const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }
  // The child named exactly `name` (hidden ones included), or nullptr.
  Command* FindChild(std::string_view name) const;
  // Subcommands sorted by name in byte order.
  std::vector<const Command*> SortedCommands() const;

  // "kelvo drives mount": the names from the root down.
  std::string CommandPath() const;
  // The parents' path, a blank and the use line, and " [flags]" when there are flags.
  std::string UseLine() const;
  // Listed and suggested: not hidden, not the built-in help, and runnable or with an
  // available subcommand.
  bool IsAvailable() const;
  bool HasAvailableSubCommands() const;
  // A command without handler whose subcommands are all such commands: a help topic only.
  bool IsHelpTopicOnly() const;
  // Width to which usage texts pad this command's name: its longest sibling, at least 11.
  size_t NamePadding() const;

  // The flag this command accepts under `name`: its own, then its ancestors' persistent
  // ones, nearest first. nullptr when there is none.
  Flag* LookupFlag(std::string_view name) const;
  Flag* LookupShorthand(char letter) const;
  // Visible flags declared on this command (local and persistent), sorted by name.
  std::vector<const Flag*> LocalFlags() const;
  // Visible persistent flags of the ancestors not shadowed by a local one, sorted by name.
  std::vector<const Flag*> InheritedFlags() const;
  // LocalFlags and InheritedFlags together, sorted by name.
  std::vector<const Flag*> AllFlags() const;
  // Every flag this command accepts, hidden ones included, sorted by name.
  std::vector<Flag*> AcceptedFlags() const;

  const Handler& PreRunHook() const { return pre_run_; }  // this command's own
  // The help renderer of the nearest ancestor that has one (the standard one by default).
  HelpFunc Help() const;
  std::ostream& Out() const;
  std::ostream& Err() const;

 private:
  void AddFlag(FlagDef def, bool persistent);

  CommandDef def_;
  Command* parent_ = nullptr;
  Command* help_command_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<std::unique_ptr<Flag>> local_flags_;
  std::vector<std::unique_ptr<Flag>> persistent_flags_;
  Handler pre_run_;
  HelpFunc help_;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
};

}  // namespace kelvo::cli
