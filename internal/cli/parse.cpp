/*
 * Works out which command of a command tree a list of words names, then reads that command's flags
 * and leaves its positional arguments. Find walks down the tree: StripFlags gathers the words that
 * could be command names, skipping flags and the words that ConsumesNextWord marks as flag values,
 * and the first one that names a child is cut out by RemoveCommandWord before the walk repeats
 * from that child. ParseFlags then reads the remaining words against the command found, passing
 * long and short flags to ParseLong and ParseShort, which store values through SetFlag.
 * IsValueWord is used by both stages, so they agree on which dash words are arguments.
 */
#include "internal/cli/parse.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "internal/cli/command.h"
#include "internal/cli/quote.h"
#include "internal/util/ascii.h"

namespace kelvo::cli {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HoldsBlank(std::string_view word) {
  return word.find_first_of(" \t") != std::string_view::npos;
}

// Whether `word` would fail as a flag only because it is a value: the error then says how to
// pass it.
bool LooksLikeValue(std::string_view word) {
  // The name is what follows the leading dashes; a word of dashes only yields npos, which std::min
  // turns into an empty name. For "-5" the name is "5", for "--verbose" it is "verbose".
  std::string_view name = word.substr(std::min(word.find_first_not_of('-'), word.size()));
  bool letter =
      !name.empty() && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  // So "-5", "-" and any word with a space or tab get the hint, while a misspelled "--verbos" does
  // not.
  return HoldsBlank(word) || !letter;
}

tl::unexpected<std::string> UnknownFlag(std::string message, std::string_view word) {
  if (LooksLikeValue(word)) {
    message += fmt::format("\n(to pass {} as a value, put -- before it)", Quote(word));
  }
  return Fail(std::move(message));
}

// Whether `word` is a flag of `command` that consumes the next word as its value. While
// looking for the command, unknown flags are assumed to take a value.
bool ConsumesNextWord(const Command& command, std::string_view word) {
  if (IsValueWord(command, word)) return false;
  // "--host=a" or "-x=1" carries its value inline, so the next word is left alone.
  if (word.find('=') != std::string_view::npos) return false;
  if (StartsWith(word, "--")) {
    const Flag* flag = command.LookupFlag(word.substr(2));
    // An unknown long flag counts as taking a value, so in "--foo mount" the word "mount" is
    // skipped as its value instead of being read as a command.
    return flag == nullptr || flag->TakesValue();
  }
  // Only a lone "-x" can consume the next word; longer short groups end in false below.
  if (word.size() == 2 && word[0] == '-') {
    const Flag* flag = command.LookupShorthand(word[1]);
    return flag == nullptr || flag->TakesValue();
  }
  return false;
}

// The words that could name commands: neither flags nor flag values, up to a "--". A value
// that starts with "-" is such a word: where a command is named, it names none.
std::vector<std::string> StripFlags(const Command& command, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  // Example: with --host taking a value, ["--host", "a", "mount", "-v", "x"] gives ["mount", "x"].
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // Words after "--" are arguments, never command names.
    if (s == "--") break;
    if (ConsumesNextWord(command, s)) {
      ++i;
    } else if (!s.empty() && (s[0] != '-' || IsValueWord(command, s))) {
      // Empty words are dropped, and a word starting with '-' is kept only when IsValueWord calls
      // it an argument.
      words.push_back(s);
    }
  }
  return words;
}

// `args` without the first word equal to `name` that is neither a flag nor a flag value.
std::vector<std::string> RemoveCommandWord(const Command& command,
                                           const std::vector<std::string>& args,
                                           const std::string& name) {
  // Flags and their values are skipped as in StripFlags, so an equal word used as a flag value is
  // not the one removed: with --name taking a value, ["--name", "mount", "mount"] loses its third
  // word.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (ConsumesNextWord(command, s)) {
      ++i;
    } else if (s.empty() || s[0] != '-') {
      if (s == name) {
        // The words before i followed by those after it, so flags given before the command name
        // stay in the rest.
        std::vector<std::string> rest(args.begin(), args.begin() + static_cast<long>(i));
        rest.insert(rest.end(), args.begin() + static_cast<long>(i) + 1, args.end());
        return rest;
      }
    }
  }
  return args;
}

// Example: a flag with shorthand 'p' and name "port" rejecting "x" yields invalid argument "x" for
// "-p, --port" flag: and the error from Set. A shorthand of 0 means the flag has none.
Status SetFlag(Flag& flag, std::string_view value) {
  Status set = flag.Set(value);
  if (set) return {};
  std::string name = flag.def().shorthand != 0
                         ? fmt::format("-{}, --{}", flag.def().shorthand, flag.Name())
                         : fmt::format("--{}", flag.Name());
  return Fail(
      fmt::format("invalid argument {} for {} flag: {}", Quote(value), Quote(name), set.error()));
}

// "--name", "--name=value" or "--name value"; advances `i` past a consumed value.
Status ParseLong(const Command& command, const std::vector<std::string>& args, size_t& i) {
  const std::string& word = args[i];
  std::string_view name = std::string_view(word).substr(2);
  // Rejects a name that is empty or starts with '-' or '=', as in "---x" or "--=x".
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Fail("bad flag syntax: " + word);
  }
  std::optional<std::string_view> value;
  // The split is at the first '=': "--a=b=c" gives a the value "b=c", and "--a=" gives it the
  // empty string.
  if (size_t eq = name.find('='); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  Flag* flag = command.LookupFlag(name);
  if (flag == nullptr) return UnknownFlag(fmt::format("unknown flag: --{}", name), word);
  if (!value) {
    if (!flag->TakesValue()) {
      // A flag that takes no value is set to "true" and leaves the next word alone.
      value = "true";
    } else if (i + 1 < args.size()) {
      // Advancing i makes the caller's loop skip the value, which is taken as it is even when it
      // starts with '-'.
      value = args[++i];
    } else {
      return Fail("flag needs an argument: " + word);
    }
  }
  return SetFlag(*flag, *value);
}

// A group of one-letter flags ("-h", "-hv", "-x=1", "-xVALUE", "-x VALUE").
Status ParseShort(const Command& command, const std::vector<std::string>& args, size_t& i) {
  const std::string& word = args[i];
  std::string_view letters = std::string_view(word).substr(1);
  while (!letters.empty()) {
    unsigned char letter = static_cast<unsigned char>(letters[0]);
    Flag* flag = command.LookupShorthand(static_cast<char>(letter));
    if (flag == nullptr) {
      return UnknownFlag(fmt::format("unknown shorthand flag: {} in {}", QuoteChar(letter), word),
                         word);
    }
    std::string_view value;
    // "-x=1" gives x the value "1" whether or not x takes a value; "-x=" is too short for this
    // branch, so a value-taking x gets "=" from the branch below.
    if (letters.size() > 2 && letters[1] == '=') {
      value = letters.substr(2);
      letters = {};
    } else if (!flag->TakesValue()) {
      value = "true";
      letters.remove_prefix(1);
    } else if (letters.size() > 1) {
      // The rest of the group is the value: with v boolean and x taking one, "-vxfoo" sets v to
      // "true" and x to "foo".
      value = letters.substr(1);
      letters = {};
    } else if (i + 1 < args.size()) {
      value = args[++i];
      letters = {};
    } else {
      return Fail(fmt::format("flag needs an argument: {} in {}", QuoteChar(letter), word));
    }
    // The first failing letter ends the parse; flags set by earlier letters keep their values.
    if (Status set = SetFlag(*flag, value); !set) return set;
  }
  return {};
}

}  // namespace

bool IsValueWord(const Command& command, std::string_view word) {
  // Words shorter than 2, words not starting with '-' and "--" itself are never value words.
  if (word.size() < 2 || word[0] != '-' || word == "--") return false;
  if (word[1] == '-') {
    if (!HoldsBlank(word)) return false;
    // The name runs from after "--" to the first '='; with no '=', npos - 2 still exceeds the
    // length, so substr takes the rest. "--no such" holds a blank in its name and is a value;
    // "--host=a b" stays a flag when host exists.
    std::string_view name = word.substr(2, word.find('=') - 2);
    return HoldsBlank(name) || command.LookupFlag(name) == nullptr;
  }
  // A short word whose first letter is a flag is a flag group, even "-1" when 1 is a shorthand.
  const Flag* flag = command.LookupShorthand(word[1]);
  if (flag != nullptr) return false;
  return IsDigit(word[1]) || HoldsBlank(word);
}

size_t EditDistance(std::string_view a_text, std::string_view b_text) {
  std::string a = ToLowerAscii(a_text);
  std::string b = ToLowerAscii(b_text);
  // row holds the distances from the first i characters of a to each prefix of b, updated in place
  // row by row.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous row's entry at j-1, which the in-place update overwrites
    // before column j is computed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // Deletion, insertion, or substitution (free on a match); "mout" against "Mount" gives 1
      // after lower-casing.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> SuggestionsFor(const Command& command, std::string_view word) {
  std::vector<std::string> suggestions;
  std::string lower_word = ToLowerAscii(word);
  for (const auto& child : command.Commands()) {
    if (!child->IsAvailable()) continue;
    std::string name = child->Name();
    // "mnt" is within 2 of "mount" and "mo" is a prefix of it, so both suggest it.
    if (EditDistance(word, name) <= 2 || StartsWith(ToLowerAscii(name), lower_word)) {
      suggestions.push_back(name);
    }
  }
  return suggestions;
}

FindResult Find(Command& root, const std::vector<std::string>& args) {
  FindResult found{&root, args, {}};
  for (;;) {
    // Candidates are read with the current command's flags, since those decide which words are
    // flag values at this level.
    std::vector<std::string> words = StripFlags(*found.command, found.rest);
    if (words.empty()) break;
    Command* child = found.command->FindChild(words[0]);
    // The first candidate that names no child ends the walk; it and the words after it stay in
    // rest as arguments.
    if (child == nullptr) break;
    found.rest = RemoveCommandWord(*found.command, found.rest, words[0]);
    found.command = child;
  }
  Command& command = *found.command;
  // A group (a command without handler of its own) takes no arguments: a word left over
  // there is a mistyped command, at the top level as below it.
  if (!command.Runnable() && !command.Commands().empty() &&
      command.Rule().kind == ArgRule::Kind::kAny) {
    std::vector<std::string> words = StripFlags(command, found.rest);
    if (!words.empty()) {
      std::string suggestions;
      std::vector<std::string> names = SuggestionsFor(command, words[0]);
      if (!names.empty()) {
        suggestions = "\n\nDid you mean this?\n";
        for (const std::string& name : names) suggestions += "\t" + name + "\n";
      }
      found.error = fmt::format("unknown command {} for {}{}", Quote(words[0]),
                                Quote(command.CommandPath()), suggestions);
    }
  }
  return found;
}

Result<std::vector<std::string>> ParseFlags(Command& command,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Words shorter than 2 (the empty word and "-"), words without a leading dash and dash words
    // that IsValueWord calls arguments are positional, in their original order.
    if (word.size() < 2 || word[0] != '-' || IsValueWord(command, word)) {
      positional.push_back(word);
      continue;
    }
    if (word == "--") {
      // Everything after "--" is positional as it stands; "--" itself is dropped.
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // i is passed by reference so a flag that takes the next word moves the loop past it; the
    // first failure ends the parse.
    Status parsed = word[1] == '-' ? ParseLong(command, args, i) : ParseShort(command, args, i);
    if (!parsed) return tl::unexpected(parsed.error());
  }
  return positional;
}

}  // namespace kelvo::cli
