#pragma once

// Reading a command line against the tree: which command it names, and its flags.

#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::cli {

class Command;

struct FindResult {
  Command* command = nullptr;     // the deepest command named, the root at least
  std::vector<std::string> rest;  // the words without the command names: flags and arguments
  std::string error;              // the unknown-command message; empty when found
};

// Walks down from `root` by the words that name children, skipping flags and the values of
// flags that take one. A first non-flag word that names no child of the root is an
// unknown command ("unknown command %q for %q" and the suggestions); below the root, such
// words are left as arguments.
FindResult Find(Command& root, const std::vector<std::string>& args);

// The visible children of `command` within edit distance 2 of `word` or beginning with it
// (both without regard to case), in the order they were added.
std::vector<std::string> SuggestionsFor(const Command& command, std::string_view word);

// Levenshtein distance of the two texts after ASCII lower-casing.
size_t EditDistance(std::string_view a, std::string_view b);

// Whether `word`, though it starts with "-", is an argument and no flag: "-" and a digit
// ("-6 dB", "-1") where `command` has no such one-letter flag, or a word holding a blank
// whose flag part names no flag of `command` (as a value typed in quotes does). "--"
// before a word makes it an argument whatever it holds.
bool IsValueWord(const Command& command, std::string_view word);

// Parses `args` (as Find left them) against the flags `command` accepts, storing each
// value in its flag, and returns the positional arguments. Errors are the parser's
// messages ("unknown flag: --x", "flag needs an argument: --host", ...).
Result<std::vector<std::string>> ParseFlags(Command& command, const std::vector<std::string>& args);

}  // namespace kelvo::cli
