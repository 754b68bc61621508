/*
 * Starts a disk image on the machine the way a person would: mount it, blank the screen and reset,
 * wait for BASIC's READY, type a LOAD line, wait again, then optionally type RUN. Each step's
 * failure reason, or none, goes to StepLog::Check, and its success goes to Done, so a failing step
 * is reported with the names of the steps finished before it. Both waits poll the screen text and
 * judge it with CheckReady, which after a LOAD only looks below the last LOAD line.
 */
#include "cmd/kelvo/run_steps.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/machine_io.h"
#include "cmd/kelvo/wait.h"
#include "internal/api/drive_address.h"
#include "internal/api/endpoints.h"
#include "internal/cbm/keys.h"
#include "internal/platform/path_rules.h"

namespace kelvo::app {
namespace {

constexpr std::chrono::milliseconds kReadyPoll{250};
// Passed to TypeKeys as the time one typed line may take.
constexpr std::chrono::milliseconds kTypingLimit{5000};

// A screen line as BASIC's messages are compared: upper case, no trailing blanks.
std::string Normal(const std::string& line) {
  // find_last_not_of gives the index of the last non-blank, so +1 is the length to keep: "ready.
  // " keeps 6 characters and becomes "READY."; an all-blank line ends up empty.
  std::string normal = line.substr(0, line.find_last_not_of(' ') + 1);
  if (line.find_last_not_of(' ') == std::string::npos) normal.clear();
  for (char& c : normal) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return normal;
}

// The last lines of the screen with text on them, for a report of what it showed instead.
std::vector<std::string> LastLines(const std::vector<std::string>& lines, std::size_t count) {
  std::vector<std::string> last;
  // Walks up from the bottom row, skips blank rows and inserts each kept line at the front, so the
  // result stays in screen order; with count 3 it holds the three lowest non-blank rows.
  for (auto line = lines.rbegin(); line != lines.rend() && last.size() < count; ++line) {
    const std::string normal = Normal(*line);
    if (!normal.empty()) last.insert(last.begin(), "screen: " + normal);
  }
  return last;
}

// Reads the screen until BASIC is ready; the failure says why it is not.
std::optional<std::string> WaitForReady(bool after_load, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> lines;
  for (;;) {
    // A failed screen read ends the wait at once with the read's own error instead of waiting out
    // the timeout.
    Result<Screen> screen = ReadScreen(Device());
    if (!screen) return screen.error();
    lines = ScreenLines(*screen);
    const ReadyCheck check = CheckReady(lines, after_load);
    if (check.state == ReadyCheck::State::kReady) return std::nullopt;
    if (check.state == ReadyCheck::State::kError) return "the machine answered " + check.line;
    // The deadline is checked only after a full read and check, so even a timeout shorter than
    // kReadyPoll gets one look at the screen.
    if (std::chrono::steady_clock::now() >= until) break;
    // PauseFor returning false ends the whole wait as an interruption.
    if (!PauseFor(kReadyPoll)) return std::string("interrupted");
  }
  std::string reason =
      fmt::format("no READY prompt on the screen within {}", ShowWaitTime(timeout));
  // Up to three lowest non-blank lines of the last read are added, so a stuck LOAD shows what the
  // machine printed instead, e.g. "...; screen: LOADING".
  for (const std::string& line : LastLines(lines, 3)) reason += "; " + line;
  return reason;
}

std::optional<std::string> TypeLine(std::string_view text) {
  Result<std::vector<cbm::TypedKey>> keys = cbm::ParseTypedText(text);
  if (!keys) return keys.error();
  Result<TypeReport> typed = TypeKeys(Device(), *keys, kTypingLimit);
  if (!typed) return typed.error();
  return std::nullopt;
}

// Spaces over the screen that BASIC shows after a reset, so that a READY left there from
// before is not taken for the new one.
std::optional<std::string> ClearDefaultScreen() {
  // 40 by 25 gives the 1000 screen cells from 0400 that are overwritten, so no earlier READY
  // survives on them.
  std::string spaces(40 * 25, ' ');
  std::size_t sent = 0;
  return ReplyFailure(
      Device().PostBody(api::endpoints::kMachineWriteMemFile.route,
                        [&spaces, &sent](std::span<char> buffer) -> Result<std::size_t> {
                          const std::size_t n = std::min(buffer.size(), spaces.size() - sent);
                          std::memcpy(buffer.data(), spaces.data() + sent, n);
                          sent += n;
                          return n;
                        },
                        {{"address", "0400"}}));
}

std::string Mount(const DiskRun& run, StepLog& log) {
  const std::string bus = std::to_string(run.drive);
  api::DriveLookup drive = api::DriveAddress(Device(), bus);
  // Check is declared to end the process on a failure, which keeps the dereference below from
  // running on a failed lookup.
  if (!drive) log.Check("mount", ReplyFailure(drive.error()));
  // A lookup that hands back the bus number itself is taken as no drive on that bus; --drive 10
  // gets "10" back and fails here.
  if (*drive == bus) {
    log.Check("mount", fmt::format("no drive on bus {} in the device's drive list", bus));
  }
  const Result<api::Response> mounted =
      run.local ? Device().DrivesMountUpload(*drive, run.path, run.image_type, "")
                : Device().DrivesMount(*drive, run.path, "", "");
  log.Check("mount", ReplyFailure(mounted));
  log.Done("mount", fmt::format("Mounted {} on drive {} ({})", platform::BaseName(run.path),
                                run.drive, *drive));
  return *drive;
}

}  // namespace

void StepLog::Check(std::string_view step, const std::optional<std::string>& failure) const {
  if (!failure) return;
  // The reason comes first; the second detail lists the completed steps in order, e.g. "done
  // before it: mount, reset".
  std::vector<std::string> errors = {*failure};
  if (!steps_.empty()) {
    std::string done;
    for (const auto& [name, detail] : steps_) done += (done.empty() ? "" : ", ") + name;
    errors.push_back("done before it: " + done);
  }
  Out().Error(fmt::format("Step \"{}\" failed", step), errors);
}

void StepLog::Done(std::string step, std::string detail) {
  // Text mode prints each step as soon as it is done; JSON mode only collects it for Finish.
  if (!Out().IsJSON()) Out().Success(detail);
  steps_.emplace_back(std::move(step), std::move(detail));
}

void StepLog::Finish() const {
  if (!Out().IsJSON()) return;
  List steps;
  for (const auto& [name, detail] : steps_)
    steps.emplace_back(Map{{"step", name}, {"detail", detail}});
  Out().Success(fmt::format("Ran {}", platform::BaseName(file_)),
                Map{{"file", file_}, {"kind", kind_}, {"steps", std::move(steps)}});
}

ReadyCheck CheckReady(const std::vector<std::string>& lines, bool after_load) {
  std::size_t from = 0;
  if (after_load) {
    std::optional<std::size_t> load;
    // The last LOAD line wins, so a READY printed above a later LOAD is not taken; with no LOAD
    // line on screen the result stays waiting.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (Normal(lines[i]).find("LOAD\"") != std::string::npos) load = i;
    }
    if (!load) return {};
    from = *load + 1;
  }
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string line = Normal(lines[i]);
    if (line == "READY.") return {ReadyCheck::State::kReady, {}};
    // Error lines only count after a LOAD, e.g. "?FILE NOT FOUND  ERROR"; without after_load such
    // a line is passed over and the scan goes on.
    if (after_load && line.starts_with('?') && line.find("ERROR") != std::string::npos) {
      return {ReadyCheck::State::kError, line};
    }
  }
  return {};
}

void RunDisk(const DiskRun& run, StepLog& log) {
  Mount(run, log);
  // The screen is blanked before the reset, so only a READY that the reset itself draws can end
  // the first wait, which scans the whole screen.
  log.Check("reset", ClearDefaultScreen());
  log.Check("reset", ReplyFailure(Device().Call(api::endpoints::kMachineReset)));
  log.Done("reset", "Reset the machine");
  log.Check("wait for READY", WaitForReady(false, run.timeout));
  log.Done("wait for READY", "READY");

  // An empty file name becomes "*"; drive 9 with file INTRO gives LOAD"INTRO",9,1.
  const std::string load =
      fmt::format("LOAD\"{}\",{},1", run.file.empty() ? "*" : run.file, run.drive);
  log.Check("type LOAD", TypeLine(load + "\n"));
  log.Done("type LOAD", "Typed " + load);
  log.Check("load", WaitForReady(true, run.timeout));
  log.Done("load", "Loaded: READY");
  // Without start the run ends once loaded, and no RUN is typed.
  if (!run.start) return;
  log.Check("type RUN", TypeLine("RUN\n"));
  log.Done("type RUN", "Typed RUN");
}

}  // namespace kelvo::app
