// The answer to a completion request: read the command line as the parser would, up to
// the word under completion, and offer what may stand there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/command.h"
#include "internal/cli/completion.h"
#include "internal/cli/parse.h"
#include "internal/util/ascii.h"

namespace kelvo::cli {
namespace {

// What the words between the command's name and the word under completion say.
struct LineState {
  std::vector<std::string> positional;
  std::vector<std::string> given_flags;  // names of the flags already on the line
  bool flags_ended = false;              // after "--" every word is an argument
  bool value_pending = false;            // the last word is a flag waiting for its value
  const Flag* pending_flag = nullptr;    // that flag; nullptr when the parser doesn't know it
};

// Reads `rest` (Find's leftovers) leniently: the line is still being typed, so unknown
// flags are not errors. Like Find, it takes an unknown long flag to consume the next word.
LineState ReadLine(const Command& command, const std::vector<std::string>& rest) {
  LineState line;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    if (line.flags_ended || word.size() < 2 || word[0] != '-' || IsValueWord(command, word)) {
      line.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      line.flags_ended = true;
      continue;
    }
    const Flag* takes_next = nullptr;
    bool consumes_next = false;
    if (word[1] == '-') {
      std::string_view name = std::string_view(word).substr(2);
      size_t eq = name.find('=');
      const Flag* flag = command.LookupFlag(name.substr(0, eq));
      if (flag != nullptr) line.given_flags.push_back(flag->Name());
      consumes_next = eq == std::string_view::npos && (flag == nullptr || flag->TakesValue());
      takes_next = flag;
    } else {
      // A group of letters; a letter that takes a value ends it, with the rest of the
      // group or else the next word as the value.
      for (size_t k = 1; k < word.size(); ++k) {
        const Flag* flag = command.LookupShorthand(word[k]);
        if (flag == nullptr) break;
        line.given_flags.push_back(flag->Name());
        if (flag->TakesValue()) {
          consumes_next = k + 1 == word.size();
          takes_next = flag;
          break;
        }
      }
    }
    if (!consumes_next) continue;
    if (i + 1 < rest.size()) {
      ++i;
    } else {
      line.value_pending = true;
      line.pending_flag = takes_next;
    }
  }
  return line;
}

bool Given(const LineState& line, const std::string& name) {
  for (const std::string& given : line.given_flags) {
    if (given == name) return true;
  }
  return false;
}

// The declared values that begin with `word`, each written after `prefix`; `before` are
// the arguments ahead of the word.
Completions Values(const ValueCompletion& values, std::string_view word, std::string_view prefix,
                   const std::vector<std::string>& before = {}) {
  Completions out;
  switch (values.kind) {
    case ValueCompletion::Kind::kNone:
      break;
    case ValueCompletion::Kind::kChoices:
      for (const std::string& choice : values.choices) {
        if (StartsWith(choice, word)) out.candidates.push_back({std::string(prefix) + choice, ""});
      }
      break;
    case ValueCompletion::Kind::kComputed:
      // Names with blanks and capitals (the device's "Drive A Settings") are typed in any
      // case, often after an opening quote that the shell leaves in the word.
      if (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
      if (!values.compute) break;
      for (const std::string& choice : values.compute(before)) {
        if (choice.size() >= word.size() &&
            EqualsIgnoringAsciiCase(std::string_view(choice).substr(0, word.size()), word)) {
          out.candidates.push_back({std::string(prefix) + choice, ""});
        }
      }
      break;
    case ValueCompletion::Kind::kLocalFiles:
      out.directive = kDirectiveLocalFiles;
      break;
    case ValueCompletion::Kind::kSearched: {
      if (!values.search) break;
      std::optional<std::vector<std::string>> found = values.search(before, word);
      if (!found) {
        out.directive = kDirectiveLocalFiles;
        break;
      }
      for (const std::string& name : *found) {
        out.candidates.push_back({std::string(prefix) + name, ""});
      }
      break;
    }
    case ValueCompletion::Kind::kLookedUp:
      if (!values.lookup) break;
      for (const std::string& choice : values.lookup()) {
        if (StartsWith(choice, word)) out.candidates.push_back({std::string(prefix) + choice, ""});
      }
      break;
  }
  return out;
}

// The subcommands of `command` that a user may type, sorted by name.
Completions Subcommands(const Command& command, std::string_view word, bool with_help) {
  Completions out;
  for (const Command* child : command.SortedCommands()) {
    bool offered = child->IsAvailable() || (with_help && child->IsHelpCommand());
    if (offered && StartsWith(child->Name(), word)) {
      out.candidates.push_back({child->Name(), child->Summary()});
    }
  }
  return out;
}

// Every visible flag of `command` not yet on the line (or that may be given again), as "--name".
Completions FlagNames(const Command& command, const LineState& line, std::string_view word) {
  Completions out;
  for (const Flag* flag : command.AllFlags()) {
    std::string candidate = "--" + flag->Name();
    const bool again = flag->Type() == FlagType::kStringArray || !Given(line, flag->Name());
    if (again && StartsWith(candidate, word)) {
      out.candidates.push_back({std::move(candidate), flag->def().usage});
    }
  }
  return out;
}

// The arguments of `help` name a command: complete them level by level.
Completions HelpTopics(const Command& root, const LineState& line, std::string_view word) {
  const Command* command = &root;
  for (const std::string& name : line.positional) {
    command = command->FindChild(name);
    if (command == nullptr || !command->IsAvailable()) return {};
  }
  return Subcommands(*command, word, /*with_help=*/false);
}

// What the next positional argument of `command` may be.
Completions Arguments(const Command& root, const Command& command, const LineState& line,
                      std::string_view current) {
  if (command.IsHelpCommand()) return HelpTopics(root, line, current);
  if (command.HasAvailableSubCommands()) {
    // Below a group, the first word that names no subcommand ends the walk; nothing
    // sensible follows it.
    if (!line.positional.empty()) return {};
    return Subcommands(command, current, /*with_help=*/command.Parent() == nullptr);
  }
  if (!command.Runnable()) return {};
  size_t index = line.positional.size();
  const ArgRule& rule = command.Rule();
  const bool bounded = rule.kind != ArgRule::Kind::kAny && rule.kind != ArgRule::Kind::kAtLeast;
  if (bounded && index >= static_cast<size_t>(rule.n)) return {};
  const std::vector<ValueCompletion>& declared = command.def().arg_completions;
  if (index >= declared.size()) return {};
  return Values(declared[index], current, "", line.positional);
}

}  // namespace

Completions Complete(Command& root, const std::vector<std::string>& words) {
  const std::string current = words.empty() ? "" : words.back();
  std::vector<std::string> before(words.begin(), words.empty() ? words.end() : words.end() - 1);
  FindResult found = Find(root, before);
  if (!found.error.empty()) return {};
  const Command& command = *found.command;
  LineState line = ReadLine(command, found.rest);

  if (line.value_pending) {
    if (line.pending_flag == nullptr) return {};
    return Values(line.pending_flag->def().completion, current, "");
  }
  if (!line.flags_ended && StartsWith(current, "-") && !IsValueWord(command, current)) {
    size_t eq = current.find('=');
    if (StartsWith(current, "--") && eq != std::string::npos) {
      const Flag* flag = command.LookupFlag(std::string_view(current).substr(2, eq - 2));
      if (flag == nullptr || !flag->TakesValue()) return {};
      return Values(flag->def().completion, std::string_view(current).substr(eq + 1),
                    std::string_view(current).substr(0, eq + 1));
    }
    Completions flags = FlagNames(command, line, current);
    if (current == "-") {
      // The device's values may start with "-" too ("-6 dB"): offer them with the flags.
      for (Candidate& value : Arguments(root, command, line, current).candidates) {
        flags.candidates.push_back(std::move(value));
      }
    }
    return flags;
  }
  return Arguments(root, command, line, current);
}

std::string FormatCompletions(const Completions& completions) {
  std::string out;
  for (const Candidate& candidate : completions.candidates) {
    out += candidate.value;
    if (!candidate.description.empty()) {
      // A line per candidate and a tab before the description: keep both out of the text.
      std::string description = candidate.description;
      for (char& c : description) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      }
      out += "\t" + description;
    }
    out += "\n";
  }
  out += ":" + std::to_string(completions.directive) + "\n";
  return out;
}

}  // namespace kelvo::cli
