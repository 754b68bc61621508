#pragma once

// The paths a user's transfer takes, for the table-driven end-to-end harness: where its
// output goes (a terminal, a pipe, a file, --json), what a run leaves in the working folder
// and on the simulator's storage, and whether what it printed is clean for where it went.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace kelvo::testing {

// Where standard output goes.
enum class Way {
  kTerminal,  // standard output and error on one pseudo-terminal, as in a user's window
  kPipe,      // both on pipes
  kFile,      // standard output to a file, as "> FILE" does; standard error on a pipe
  kJSON,      // --json, both on pipes
};

std::string WayName(Way way);

// Every regular file and link below `root`, by path relative to it, with its content (a
// link: "-> TARGET"). Folders are left out; files below a name in `skip` too.
std::map<std::string, std::string> Tree(const std::filesystem::path& root,
                                        const std::vector<std::string>& skip = {});

// Checks that `text`, printed to `way`, is clean: on a terminal no control bytes but the
// line ends, the progress line's carriage returns and colour sequences, ending with a line
// end and with colours reset; anywhere else no escape sequence or carriage return at all.
// `what` names the stream in failures.
void ExpectClean(const std::string& text, Way way, std::string_view what);

// Where standard output goes, for a run in `work` with `args`: the options (and the args,
// with --json) for `way`; Way::kFile writes to work/kStdoutFile.
inline constexpr char kStdoutFile[] = "stdout.txt";
void Aim(Way way, const std::string& work, std::vector<std::string>& args, RunOptions& options);

// Writes `content` to `file`, replacing it.
void WriteBytes(const std::filesystem::path& file, std::string_view content);

// Content of `size` bytes that differs at each position, so that a cut or a shift shows.
std::string Pattern(std::size_t size, char seed = 0);

// A settings export without its date line, which moves on between two runs.
std::string WithoutDate(const std::string& text);

}  // namespace kelvo::testing
