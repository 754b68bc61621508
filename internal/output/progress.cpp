#include "internal/output/progress.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/output/stream.h"
#include "internal/output/utf8.h"
#include "internal/platform/console.h"
#include "internal/platform/terminal.h"
#include "internal/util/utf8.h"

namespace kelvo::output {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Quick transfers finish before the line would show, so they never flash it.
constexpr milliseconds kShowAfter(500);
constexpr milliseconds kRedrawEvery(100);
constexpr std::size_t kAssumedColumns = 80;
// Columns kept free after the line for the "^C" a terminal echoes at Ctrl-C: echoed after
// a line that fills the row, it would wrap and leave the line standing above the next text.
constexpr std::size_t kEchoRoom = 2;
// A name shortened further than this says nothing; the other parts go first.
constexpr std::size_t kShortestName = 12;
constexpr std::string_view kEllipsis = "…";

// The last `count` characters of `s`.
std::string_view LastChars(std::string_view s, std::size_t count) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size();) {
    starts.push_back(i);
    char32_t ignored = 0;
    const std::size_t length = DecodeUTF8(s.substr(i), &ignored);
    i += length == 0 ? 1 : length;
  }
  if (count >= starts.size()) return s;
  return s.substr(starts[starts.size() - count]);
}

// The first `count` characters of `s`.
std::string_view FirstChars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < s.size(); ++n) {
    char32_t ignored = 0;
    const std::size_t length = DecodeUTF8(s.substr(i), &ignored);
    i += length == 0 ? 1 : length;
  }
  return s.substr(0, i);
}

// `name` in at most `room` characters, its front replaced by an ellipsis when it is longer.
std::string FitName(std::string_view name, std::size_t room) {
  if (CharCount(name) <= room) return std::string(name);
  if (room == 0) return {};
  return std::string(kEllipsis) + std::string(LastChars(name, room - 1));
}

struct ProgressParts {
  std::string job;    // "file 2 of 7"
  std::string count;  // "1.5 MiB / 4.0 MiB  37%", or "1.5 MiB" when the size is unknown
  std::string rate;
  std::string left;  // "0:07 left"
};

ProgressParts PartsOf(const ProgressState& state) {
  ProgressParts parts;
  if (state.file_count > 0) {
    parts.job = fmt::format("file {} of {}", state.file_number, state.file_count);
  }
  parts.count = FormatSize(state.done);
  const double seconds = std::chrono::duration<double>(state.elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(state.done) / seconds : 0;
  if (state.total) {
    const std::uint64_t total = *state.total;
    const std::uint64_t percent =
        total == 0 ? 100 : std::min<std::uint64_t>(100, state.done * 100 / total);
    parts.count += fmt::format(" / {}  {}%", FormatSize(total), percent);
    if (rate > 0 && state.done < total) {
      const double remaining = static_cast<double>(total - state.done) / rate;
      parts.left =
          FormatDuration(std::chrono::seconds(std::llround(std::ceil(remaining)))) + " left";
    }
  }
  if (rate > 0) parts.rate = FormatRate(rate);
  return parts;
}

std::string Join(const std::vector<std::string_view>& pieces) {
  std::string line;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (!line.empty()) line += "  ";
    line += piece;
  }
  return line;
}

}  // namespace

std::string FormatSize(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  // Three figures: "1.5", "15.3", "256"; a value that rounds up to 100 drops its decimal.
  if (std::round(value * 10) / 10 < 100) return fmt::format("{:.1f} {}", value, kUnits[unit]);
  return fmt::format("{:.0f} {}", value, kUnits[unit]);
}

std::string FormatRate(double bytes_per_second) {
  if (!(bytes_per_second > 0)) return FormatSize(0) + "/s";
  const double capped = std::min(bytes_per_second, 1.8e19);
  return FormatSize(static_cast<std::uint64_t>(capped)) + "/s";
}

std::string FormatDuration(std::chrono::seconds duration) {
  const long long total = std::max<long long>(0, duration.count());
  if (total >= 100LL * 3600) return ">99h";
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long seconds = total % 60;
  if (hours > 0) return fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
  return fmt::format("{}:{:02}", minutes, seconds);
}

std::string ProgressText(const ProgressState& state, std::size_t width) {
  const std::string name = EscapeControls(state.name);
  ProgressParts parts = PartsOf(state);
  // Each round drops the next least useful part, until the name has room enough.
  std::string* const drop_order[] = {nullptr, &parts.left, &parts.rate, &parts.job};
  for (std::string* dropped : drop_order) {
    if (dropped != nullptr) dropped->clear();
    const std::string rest = Join({parts.count, parts.rate, parts.left});
    const std::size_t fixed = CharCount(Join({parts.job, "x", rest})) - 1;
    if (fixed > width) continue;
    const std::size_t room = width - fixed;
    if (room >= std::min(kShortestName, CharCount(name))) {
      return Join({parts.job, FitName(name, room), rest});
    }
  }
  // Not even the name and the count fit: the name gives way first, since a count cut short
  // reads as another number ("10" for "100%").
  const std::size_t count = CharCount(parts.count);
  if (count + 4 <= width) return Join({FitName(name, width - count - 2), parts.count});
  const std::string line = Join({FitName(name, kShortestName), parts.count});
  return std::string(FirstChars(line, width));
}

ProgressLine::ProgressLine(ProgressTerminal terminal) : terminal_(std::move(terminal)) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::JobStarted(int file_count, std::optional<std::uint64_t> /*total_bytes*/) {
  in_job_ = true;
  state_.file_count = file_count;
  state_.file_number = 0;
  shown_from_ = terminal_.now() + kShowAfter;
}

void ProgressLine::FileStarted(std::string_view name, std::optional<std::uint64_t> size) {
  state_.name = std::string(name);
  state_.total = size;
  state_.done = 0;
  state_.elapsed = milliseconds(0);
  file_start_ = terminal_.now();
  if (in_job_) {
    ++state_.file_number;
    // The name changes at once: a line naming the previous file would mislead.
    if (drawn_ > 0) Draw(true);
  } else {
    shown_from_ = file_start_ + kShowAfter;
  }
}

void ProgressLine::Moved(std::uint64_t bytes_so_far) {
  state_.done = bytes_so_far;
  Draw(false);
}

void ProgressLine::FileFinished() {
  // Within a job the line stays between files; it goes after the last one, and before any
  // other text in any case.
  if (!in_job_ || state_.file_number >= state_.file_count) {
    Clear();
    in_job_ = false;
    state_.file_count = 0;
    state_.file_number = 0;
  }
}

void ProgressLine::Clear() {
  if (drawn_ == 0) return;
  // The echoed "^C", if any, goes with the line.
  terminal_.write("\r" + std::string(drawn_ + kEchoRoom, ' ') + "\r");
  drawn_ = 0;
}

void ProgressLine::Draw(bool at_once) {
  const steady_clock::time_point now = terminal_.now();
  if (now < shown_from_) return;
  if (!at_once && last_draw_ && now - *last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  state_.elapsed = std::chrono::duration_cast<milliseconds>(now - file_start_);
  const int columns = terminal_.columns();
  // The last column stays free too: writing there makes some terminals wrap to the next line.
  const std::size_t usable = columns > 1 ? static_cast<std::size_t>(columns) : kAssumedColumns;
  const std::size_t width = usable > kEchoRoom + 2 ? usable - 1 - kEchoRoom : 1;
  const std::string text = ProgressText(state_, width);
  const std::size_t length = CharCount(text);
  // Spaces cover what is left of a longer line before; no escape sequences needed.
  std::string out = "\r" + text;
  if (drawn_ > length) out += std::string(drawn_ - length, ' ') + "\r" + text;
  terminal_.write(out);
  drawn_ = length;
}

std::shared_ptr<TransferObserver> StandardErrorProgress() {
  constexpr int kStandardError = 2;
  if (!platform::IsTerminal(kStandardError)) return nullptr;
  ProgressTerminal terminal;
  terminal.write = [](std::string_view text) {
    std::fflush(stdout);
    platform::WriteStream(stderr, text);
  };
  terminal.columns = [] { return platform::TerminalColumns(kStandardError); };
  terminal.now = [] { return steady_clock::now(); };
  auto line = std::make_shared<ProgressLine>(std::move(terminal));
  std::weak_ptr<ProgressLine> watched = line;
  SetBeforeWrite([watched] {
    if (std::shared_ptr<ProgressLine> shown = watched.lock()) shown->Clear();
  });
  return line;
}

}  // namespace kelvo::output
