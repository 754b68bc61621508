#pragma once

// Running the built kelvo the way a user does: a fresh HOME and working folder per test,
// a known environment, standard output on a pipe or on a pseudo-terminal, and everything
// it printed captured together with its exit status.

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing {

// A folder made for one test and removed, with everything in it, when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/relative.
  std::string Join(std::string_view relative) const;
  // Writes `content` to path()/relative, creating missing folders.
  void WriteFile(std::string_view relative, std::string_view content) const;
  // The content of path()/relative, or "" when it cannot be read.
  std::string ReadFile(std::string_view relative) const;

 private:
  std::string path_;
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status; 128 + the signal number when a signal ended it
  // With RunOptions::signal_when: how long the program took to end after the signal was
  // sent; negative when it was never sent.
  double seconds_after_signal = -1;
};

std::ostream& operator<<(std::ostream& os, const RunResult& result);

struct RunOptions {
  // Variables set on top of the base environment (PATH, HOME, and TERM on a terminal).
  std::map<std::string, std::string> env = {};
  // Standard output on a pseudo-terminal (raw mode: bytes arrive unchanged); standard
  // error stays a pipe.
  bool terminal = false;
  std::string stdin_text = {};
  // When set, the signal `signal` is sent once, as soon as `signal_when` (asked every few
  // milliseconds while the program runs) returns true; standard input then stays open after
  // stdin_text until the program ends, as a pipe from a program still writing would.
  std::function<bool()> signal_when = {};
  int signal = 0;
  // Standard error on a pseudo-terminal (raw mode) of `columns` columns; standard output
  // stays a pipe. Together with `terminal`, both share one terminal as in a user's window,
  // and everything lands in `out`.
  bool error_terminal = false;
  int columns = 80;
  // Standard input on a pseudo-terminal (raw mode) that stdin_text is typed into; it stays
  // open until the program ends, as a user's terminal would.
  bool input_terminal = false;
  // When set, standard output goes to this file (created or emptied first), as the shell's
  // "> FILE" does; `out` then stays empty.
  std::string stdout_file = {};
};

// Runs `binary` with `args` in `cwd`; the environment is exactly `env`.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     bool terminal, const std::string& stdin_text);
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     const RunOptions& options);

// Where kelvo looks for its configuration file under a sandbox's home (on Linux).
inline constexpr char kConfigPath[] = ".config/kelvo/config.toml";

// A fresh HOME and working folder for runs of one binary (by default the kelvo built with
// the tests). Nothing of the caller's environment reaches the program: no KELVO_*
// variables, no colour settings.
class Sandbox {
 public:
#ifdef KELVO_BINARY
  Sandbox() : Sandbox(KELVO_BINARY) {}
#endif
  explicit Sandbox(std::string binary);

  const TempDir& home() const { return home_; }
  const TempDir& work() const { return work_; }

  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

 private:
  std::string binary_;
  TempDir home_;
  TempDir work_;
};

}  // namespace kelvo::testing
