#pragma once

// The progress line: one line on standard error, redrawn in place while a transfer runs on a
// terminal and cleared at its end, so that the usual result follows on a clean line. It
// shows only once a transfer has run for half a second (quick ones never flash it) and is
// redrawn at most ten times a second, however often the transfer reports.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/util/transfer_observer.h"

namespace kelvo::output {

// "0 B", "1023 B", "1.5 KiB", "15.3 MiB", "256 MiB", "2.0 GiB": binary units, three figures.
std::string FormatSize(std::uint64_t bytes);
// FormatSize of the bytes moved each second, with "/s".
std::string FormatRate(double bytes_per_second);
// "0:07", "12:34", "1:02:03"; past 99 hours ">99h".
std::string FormatDuration(std::chrono::seconds duration);

// What the line tells at one moment.
struct ProgressState {
  std::string name;  // the file's name as the user knows it
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
  std::chrono::milliseconds elapsed{0};  // since the file started
  int file_number = 0;                   // k of "file k of n"; 0 outside a job of several files
  int file_count = 0;
};

// The line for `state`, at most `width` characters: the name is shortened from its front
// first (its end, the extension, tells most), then the time left, the rate and the file count
// go, in that order, and a line that still does not fit is cut. Controls in the name are shown
// as escapes.
std::string ProgressText(const ProgressState& state, std::size_t width);

// Where a ProgressLine draws, and its clock; tests give their own.
struct ProgressTerminal {
  std::function<void(std::string_view)> write;
  std::function<int()> columns;  // 0 when unknown
  std::function<std::chrono::steady_clock::time_point()> now;
};

class ProgressLine final : public TransferObserver {
 public:
  explicit ProgressLine(ProgressTerminal terminal);
  ~ProgressLine() override;  // clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void JobStarted(int file_count, std::optional<std::uint64_t> total_bytes) override;
  void FileStarted(std::string_view name, std::optional<std::uint64_t> size) override;
  void Moved(std::uint64_t bytes_so_far) override;
  void FileFinished() override;

  // Removes the line if it shows, so that other text starts on a clean line.
  void Clear();

 private:
  void Draw(bool at_once);

  ProgressTerminal terminal_;
  ProgressState state_;
  std::chrono::steady_clock::time_point shown_from_{};  // not before then
  std::chrono::steady_clock::time_point file_start_{};
  std::optional<std::chrono::steady_clock::time_point> last_draw_;
  std::size_t drawn_ = 0;  // characters on screen; 0: nothing shows
  bool in_job_ = false;
};

// The progress line on standard error when it is a terminal, else nothing. While it lives,
// every write of the formatter's streams clears the line first.
std::shared_ptr<TransferObserver> StandardErrorProgress();

}  // namespace kelvo::output
