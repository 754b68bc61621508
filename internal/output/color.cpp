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

std::string ProcessEnv(const char* name) {
  return platform::LookupEnv(name).value_or(std::string());
}

}  // namespace

bool DecideColor(const EnvLookup& env, bool stdout_is_color_terminal) {
  if (!env("NO_COLOR").empty()) return false;
  const std::string force = env("CLICOLOR_FORCE");
  const bool forced = !force.empty() && force != "0";
  if (env("CLICOLOR") == "0" && !forced) return false;
  const bool terminal = stdout_is_color_terminal && env("CI").empty() && env("TERM") != "dumb";
  return terminal || forced;
}

void OverrideColorActive(std::optional<bool> active) { Override() = active; }

bool ColorActive() {
  if (Override().has_value()) return *Override();
  // The decision concerns standard output; the styled pieces that Error writes to standard
  // error follow it too.
  static const bool active = DecideColor(ProcessEnv, platform::TerminalShowsColors(1));
  return active;
}

}  // namespace kelvo::output
