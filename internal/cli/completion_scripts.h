#pragma once

// The completion scripts, one per shell. Each registers a completion function for the
// program that sends the words before the cursor to `<program> __complete ...` and
// turns its answer (see completion.h) into the shell's own candidates: fixed words as they
// come, local file names by the shell's file completion.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::cli {

struct ShellScript {
  std::string_view shell;  // the subcommand's name: "bash", "fish", "powershell", "zsh"
  // The script for `program`; `descriptions` shows each candidate's description.
  std::string (*script)(std::string_view program, bool descriptions);
  // How to load the script, for the subcommand's help; "{}" stands for the program.
  std::string_view how_to_load;
};

// The four shells in the order of their subcommands.
const std::vector<ShellScript>& ShellScripts();

}  // namespace kelvo::cli
