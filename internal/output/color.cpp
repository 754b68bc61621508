/*
 * Decides whether colour output is on for each stream: a pure rule over environment lookups,
 * evaluated once per stream and cached, with a process-wide override that is checked before either
 * cache.
 */
#include "internal/output/color.h"

#include "internal/output/style.h"
#include "internal/platform/env.h"
#include "internal/platform/terminal.h"

namespace kelvo::output {
namespace {

std::optional<bool>& Override() {
  static std::optional<bool> override_active;
  return override_active;
}

// An unset variable reads as an empty string, which is what DecideColor expects from any
// EnvLookup.
std::string ProcessEnv(const char* name) {
  return platform::LookupEnv(name).value_or(std::string());
}

}  // namespace

bool DecideColor(const EnvLookup& env, bool stdout_is_color_terminal) {
  if (!env("NO_COLOR").empty()) return false;
  const std::string force = env("CLICOLOR_FORCE");
  const bool forced = !force.empty() && force != "0";
  // Example: CLICOLOR=0 with CLICOLOR_FORCE=1 passes this check and returns true below, even
  // without a terminal; a non-empty NO_COLOR has already won over both.
  if (env("CLICOLOR") == "0" && !forced) return false;
  const bool terminal = stdout_is_color_terminal && env("CI").empty() && env("TERM") != "dumb";
  return terminal || forced;
}

void OverrideColorActive(std::optional<bool> active) { Override() = active; }

bool ColorActive(Stream stream) {
  if (Override().has_value()) return *Override();
  if (stream == Stream::kStderr) {
    // Computed on the first call for this stream only, so later changes to the environment are
    // never seen.
    static const bool on_stderr = DecideColor(ProcessEnv, platform::TerminalShowsColors(2));
    return on_stderr;
  }
  static const bool on_stdout = DecideColor(ProcessEnv, platform::TerminalShowsColors(1));
  return on_stdout;
}

}  // namespace kelvo::output
