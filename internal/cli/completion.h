#pragma once

// Shell completion for a command tree: the `completion` command that writes a script for
// bash, zsh, fish or PowerShell, and the hidden request command those scripts call back
// into while the user presses Tab.
//
// The request is `<program> __complete <words>`: the words of the command line after
// the program name up to the cursor, the last one being the word under completion (empty
// after a blank), each without the shell's quoting. The answer is one candidate per line,
// "value" or "value<TAB>description", and a last line ":<directive>". Candidates are plain
// text: the scripts quote them as their shell needs (a value may hold blanks). A candidate
// that ends with "/" is a folder: the shell adds no blank after it.

#include <string>
#include <vector>

namespace kelvo::cli {

class Command;

inline constexpr char kCompleteRequestName[] = "__complete";

// What the script does besides offering the candidates (a bit set, so that more can come).
enum Directive : int {
  kDirectiveCandidatesOnly = 0,  // offer the candidates; no file names when there are none
  kDirectiveLocalFiles = 4,      // complete the word as the name of a local file or folder
};

struct Candidate {
  std::string value;
  std::string description;  // empty for none
};

struct Completions {
  std::vector<Candidate> candidates;
  int directive = kDirectiveCandidatesOnly;
};

// The candidates for the last of `words` (see above) on the tree of `root`: command and
// group names, `--flags` once the word starts with "-", and the values the commands
// declare for their arguments and flags. Only the tree is consulted; nothing runs.
Completions Complete(Command& root, const std::vector<std::string>& words);

// The request's answer as the scripts read it.
std::string FormatCompletions(const Completions& completions);

// Adds `completion` (with `bash`, `fish`, `powershell`, `zsh`) and the hidden request
// command to `root`. Call it after the other top-level commands: the order of addition is
// the order of suggestions.
void AddCompletionCommands(Command& root);

}  // namespace kelvo::cli
