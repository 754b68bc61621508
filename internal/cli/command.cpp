/*
 * Builds a command tree from CommandDef data. Each Command owns its children and flags through
 * unique_ptr and points back to its parent with a raw pointer, so most lookups walk upward toward
 * the root. LookupFlag checks the command's local flags first, then the persistent flags of itself
 * and each ancestor, nearest first. The help lists and AcceptedFlags use that lookup, so a
 * shadowed name appears only once. Context reads flag values through the same lookup and throws
 * std::logic_error for undeclared names. The output streams come from the root, and the help
 * renderer comes from the nearest ancestor that has one.
 */
#include "internal/cli/command.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "internal/cli/usage.h"

namespace kelvo::cli {
namespace {

// Comparator that orders help flag lists by name.
bool ByName(const Flag* a, const Flag* b) { return a->Name() < b->Name(); }

}  // namespace

// kExact and kAtMost compare against n, kAtLeast against min, and kRange against both.
// RangeArgs(1, 2) stores n=2 and min=1, so 3 arguments fail with "accepts between 1 and 2 arg(s),
// received 3".
Status ArgRule::Check(size_t received) const {
  switch (kind) {
    case Kind::kAny:
      return {};
    case Kind::kExact:
      if (received != static_cast<size_t>(n)) {
        return Fail(fmt::format("accepts {} arg(s), received {}", n, received));
      }
      return {};
    case Kind::kAtMost:
      if (received > static_cast<size_t>(n)) {
        return Fail(fmt::format("accepts at most {} arg(s), received {}", n, received));
      }
      return {};
    case Kind::kRange:
      if (received < static_cast<size_t>(min) || received > static_cast<size_t>(n)) {
        return Fail(fmt::format("accepts between {} and {} arg(s), received {}", min, n, received));
      }
      return {};
    case Kind::kAtLeast:
      if (received < static_cast<size_t>(min)) {
        return Fail(fmt::format("requires at least {} arg(s), received {}", min, received));
      }
      return {};
  }
  return {};
}

namespace {

// Goes through LookupFlag, so inherited persistent flags are found too. A missing name is a
// programming error, not a user error.
const Flag& FlagOf(const Context& ctx, std::string_view name) {
  const Flag* flag = ctx.command().LookupFlag(name);
  if (flag == nullptr) {
    throw std::logic_error(fmt::format("command {} has no flag --{}", ctx.command().Name(), name));
  }
  return *flag;
}

}  // namespace

const std::string& Context::GetString(std::string_view name) const {
  return FlagOf(*this, name).StringValue();
}

const std::vector<std::string>& Context::GetStrings(std::string_view name) const {
  return FlagOf(*this, name).StringValues();
}

std::int64_t Context::GetInt(std::string_view name) const { return FlagOf(*this, name).IntValue(); }

bool Context::GetBool(std::string_view name) const { return FlagOf(*this, name).BoolValue(); }

bool Context::Changed(std::string_view name) const { return FlagOf(*this, name).Changed(); }

Command::Command(CommandDef def) : def_(std::move(def)) {
  // std::move leaves def_.flags valid but unspecified, so clear() makes it empty. Every FlagDef
  // then goes through AddFlag, which checks for duplicates and owns the resulting Flag.
  std::vector<FlagDef> flags = std::move(def_.flags);
  def_.flags.clear();
  bool declares_help = false;
  for (FlagDef& flag : flags) {
    declares_help = declares_help || flag.name == "help";
    AddFlag(std::move(flag), /*persistent=*/false);
  }
  // Adds -h/--help unless the definition declares its own "help" flag. Adding it anyway would trip
  // AddFlag's duplicate check.
  if (!declares_help) {
    FlagDef help = BoolFlag("help", false, "help for " + Name());
    help.shorthand = 'h';
    AddFlag(std::move(help), /*persistent=*/false);
  }
}

// unique_ptr keeps each child at a fixed address while commands_ grows, so the returned reference
// and the parent_ pointers below it stay valid.
Command& Command::AddCommand(CommandDef def) {
  auto child = std::make_unique<Command>(std::move(def));
  child->parent_ = this;
  commands_.push_back(std::move(child));
  return *commands_.back();
}

// Remembers the child so IsHelpCommand can tell it apart. Calling this again replaces the
// remembered command but keeps the earlier one as an ordinary child.
Command& Command::AddHelpCommand(CommandDef def) {
  Command& help = AddCommand(std::move(def));
  help_command_ = &help;
  return help;
}

void Command::AddPersistentFlag(FlagDef def) { AddFlag(std::move(def), /*persistent=*/true); }

// Names must be unique across both lists of this command. Reusing an ancestor's persistent name is
// allowed and shadows it, because LookupFlag finds the nearest declaration first.
void Command::AddFlag(FlagDef def, bool persistent) {
  for (const auto* list : {&local_flags_, &persistent_flags_}) {
    for (const auto& flag : *list) {
      if (flag->Name() == def.name) {
        throw std::logic_error(fmt::format("command {} declares --{} twice", Name(), def.name));
      }
    }
  }
  (persistent ? persistent_flags_ : local_flags_).push_back(std::make_unique<Flag>(std::move(def)));
}

// Out and Err read only the root's streams. Null falls back to std::cout and std::cerr.
void Command::SetOutput(std::ostream* out, std::ostream* err) {
  out_ = out;
  err_ = err;
}

// Takes everything before the first blank: "mount <drive> <image>" gives "mount". A use line
// without a blank is the whole name.
std::string Command::Name() const {
  size_t blank = def_.use.find(' ');
  return blank == std::string::npos ? def_.use : def_.use.substr(0, blank);
}

const Command& Command::Root() const {
  const Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

Command* Command::FindChild(std::string_view name) const {
  for (const auto& child : commands_) {
    if (child->Name() == name) return child.get();
  }
  return nullptr;
}

std::vector<const Command*> Command::SortedCommands() const {
  std::vector<const Command*> sorted;
  for (const auto& child : commands_) sorted.push_back(child.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return sorted;
}

// Recurses up through the parents: root "kelvo", child "drives" and grandchild "mount" give "kelvo
// drives mount".
std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ == nullptr ? def_.use : parent_->CommandPath() + " " + def_.use;
  // Appends " [flags]" only when there are visible flags and the use line doesn't already mention
  // them.
  if (!AllFlags().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// Works together with HasAvailableSubCommands: a group without a handler is listed only if some
// descendant is available.
bool Command::IsAvailable() const {
  if (def_.hidden || IsHelpCommand()) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [](const auto& child) { return child->IsAvailable(); });
}

// A childless command without a handler is a help topic, since all_of over an empty range is true.
// A hidden command never is.
bool Command::IsHelpTopicOnly() const {
  if (Runnable() || def_.hidden) return false;
  return std::all_of(commands_.begin(), commands_.end(),
                     [](const auto& child) { return child->IsHelpTopicOnly(); });
}

// The siblings include this command itself, so its own name counts. The root gets 11.
size_t Command::NamePadding() const {
  size_t width = 11;
  if (parent_ == nullptr) return width;
  for (const auto& sibling : parent_->commands_) width = std::max(width, sibling->Name().size());
  return width;
}

// Only the starting command contributes local flags; ancestors contribute only their persistent
// ones.
Flag* Command::LookupFlag(std::string_view name) const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c == this) {
      for (const auto& flag : local_flags_) {
        if (flag->Name() == name) return flag.get();
      }
    }
    for (const auto& flag : c->persistent_flags_) {
      if (flag->Name() == name) return flag.get();
    }
  }
  return nullptr;
}

// Searches AcceptedFlags, so a shadowed flag's letter is never matched. If two accepted flags
// share a letter, the first by name wins.
Flag* Command::LookupShorthand(char letter) const {
  for (Flag* flag : AcceptedFlags()) {
    if (flag->def().shorthand == letter) return flag;
  }
  return nullptr;
}

std::vector<const Flag*> Command::LocalFlags() const {
  std::vector<const Flag*> flags;
  for (const auto* list : {&local_flags_, &persistent_flags_}) {
    for (const auto& flag : *list) {
      if (!flag->def().hidden) flags.push_back(flag.get());
    }
  }
  std::sort(flags.begin(), flags.end(), ByName);
  return flags;
}

std::vector<const Flag*> Command::InheritedFlags() const {
  std::vector<const Flag*> flags;
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (const auto& flag : c->persistent_flags_) {
      // The nearest declaration of a name wins; a local flag shadows an inherited one.
      if (LookupFlag(flag->Name()) != flag.get() || flag->def().hidden) continue;
      flags.push_back(flag.get());
    }
  }
  std::sort(flags.begin(), flags.end(), ByName);
  return flags;
}

std::vector<const Flag*> Command::AllFlags() const {
  std::vector<const Flag*> flags = LocalFlags();
  std::vector<const Flag*> inherited = InheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  std::sort(flags.begin(), flags.end(), ByName);
  return flags;
}

// Uses the same shadowing test through add. Since LookupFlag returns one Flag per name, each name
// appears once, hidden flags included.
std::vector<Flag*> Command::AcceptedFlags() const {
  std::vector<Flag*> flags;
  auto add = [&](Flag* flag) {
    if (LookupFlag(flag->Name()) == flag) flags.push_back(flag);
  };
  for (const auto& flag : local_flags_) add(flag.get());
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    for (const auto& flag : c->persistent_flags_) add(flag.get());
  }
  std::sort(flags.begin(), flags.end(), [](Flag* a, Flag* b) { return a->Name() < b->Name(); });
  return flags;
}

// Checks this command first, then each ancestor.
HelpFunc Command::Help() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->help_) return c->help_;
  }
  return StandardHelp;
}

std::ostream& Command::Out() const {
  const Command& root = Root();
  return root.out_ != nullptr ? *root.out_ : std::cout;
}

std::ostream& Command::Err() const {
  const Command& root = Root();
  return root.err_ != nullptr ? *root.err_ : std::cerr;
}

}  // namespace kelvo::cli
