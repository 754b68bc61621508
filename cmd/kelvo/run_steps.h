#pragma once

// The steps of `kelvo run`: each reported once done, the first that fails named with its
// reason; and the steps that start a disk image as a person would at the keyboard.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/response.h"
#include "internal/util/result.h"
#include "internal/util/value.h"

namespace kelvo::app {

class StepLog {
 public:
  StepLog(std::string file, std::string kind) : file_(std::move(file)), kind_(std::move(kind)) {}

  // Ends the process, naming `step` and the steps done before it, when `failure` holds a
  // reason.
  void Check(std::string_view step, const std::optional<std::string>& failure) const;
  // Text mode shows "✓ detail" at once; JSON lists the step in the final document.
  void Done(std::string step, std::string detail);
  // JSON: the document with every step.
  void Finish() const;

 private:
  std::string file_;
  std::string kind_;
  std::vector<std::pair<std::string, std::string>> steps_;
};

// A disk image to start: mount, reset, wait for READY, LOAD, wait for READY, RUN.
struct DiskRun {
  std::string path;
  bool local = true;       // uploaded with the mount request, else a path on the device
  std::string image_type;  // "d64", "g71", ...
  std::int64_t drive = 8;  // the IEC bus number
  std::string file;        // the name to load; "*" when empty
  bool start = true;       // type RUN once loaded
  std::chrono::milliseconds timeout{120000};  // each wait on the screen
};

void RunDisk(const DiskRun& run, StepLog& log);

// Whether the screen shows that BASIC is ready: nothing yet, done, or the error line it
// printed. With `after_load`, the READY (or error) must come below the last LOAD line.
struct ReadyCheck {
  enum class State { kWaiting, kReady, kError } state = State::kWaiting;
  std::string line;  // the error line
};
ReadyCheck CheckReady(const std::vector<std::string>& lines, bool after_load);

}  // namespace kelvo::app
