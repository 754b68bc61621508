#pragma once

// Dispatch: one command line, run against the tree.

#include <string>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::cli {

class Command;

// Adds the built-in `help [command]` command to `root` unless it has one already.
void AddHelpCommand(Command& root);

// Runs the command line `args` (without the program name):
//   find the command (an unknown word where a group expects a command fails), parse its
//   flags, take the root's `version` command when the root was given --version, show help
//   when asked for or when the command has no handler, check the argument rule, run the
//   pre-run hook, check the required flags, run the handler.
// A failure has already been reported on the root's error stream ("Error: " and the
// message, then the usage text or a "Run '... --help' for usage." line); the returned
// error carries the bare message for the caller's own report. Help and a handler that
// returns both give success.
Status Execute(Command& root, const std::vector<std::string>& args);

}  // namespace kelvo::cli
