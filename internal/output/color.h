#pragma once

// Whether colour output is active: decided once per stream from the environment and from
// whether that stream (standard output or standard error) is a terminal that shows colours.
// ColorActive() in style.h is the cached process-wide answer; the rule itself is a pure function so
// that every combination can be checked without a terminal.

#include <functional>
#include <optional>
#include <string>

namespace kelvo::output {

// Looks up an environment variable; an unset variable reads as "".
using EnvLookup = std::function<std::string(const char* name)>;

// The rule, in order: NO_COLOR non-empty turns colour off; CLICOLOR "0" turns it off unless
// CLICOLOR_FORCE is set to something other than "0"; a terminal on standard output turns
// it on (for standard error: a terminal on standard error), except that a non-empty CI or
// TERM "dumb" makes it count as no terminal;
// otherwise CLICOLOR_FORCE non-empty and not "0" turns it on.
bool DecideColor(const EnvLookup& env, bool stdout_is_color_terminal);

// Replaces the process-wide decision (std::nullopt goes back to deciding from the
// process); for tests that render both ways in one process.
void OverrideColorActive(std::optional<bool> active);

}  // namespace kelvo::output
