#include "cmd/kelvo/settings_progress.h"

#include <string>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "internal/output/stream.h"
#include "internal/platform/terminal.h"

namespace kelvo::app {
namespace {

// Wide enough for the device's names without wrapping on an 80-column terminal, which
// would leave the first half behind on every redraw.
constexpr std::size_t kProgressWidth = 76;

}  // namespace

// Shown where the transfer progress line would be: not with --json, --quiet or --verbose (the
// client then has no observer), and only on a terminal.
CategoryProgress::CategoryProgress()
    : shown_(Device().Observer != nullptr && platform::IsTerminal(2) && !Out().IsJSON()) {}

CategoryProgress::~CategoryProgress() { Clear(); }

void CategoryProgress::Step(std::size_t index, std::size_t count, std::string_view category) {
  if (!shown_) return;
  std::string line = fmt::format("Reading category {} of {}: {}", index, count, category);
  if (line.size() > kProgressWidth) line = line.substr(0, kProgressWidth - 3) + "...";
  // Blanks over what a longer line before left; a carriage return works on every console.
  const std::size_t width = line.size();
  if (drawn_ > width) line.append(drawn_ - width, ' ');
  output::WriteStderr("\r" + line);
  drawn_ = width;
}

void CategoryProgress::Clear() {
  if (!shown_ || drawn_ == 0) return;
  output::WriteStderr("\r" + std::string(drawn_, ' ') + "\r");
  drawn_ = 0;
}

}  // namespace kelvo::app
