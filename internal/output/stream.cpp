/*
 * Sends the program's text to standard output and standard error, running an optional hook before
 * each write. A failed standard output write ends the process through ExitRequest: status 0 when
 * the platform reports the stream closed, otherwise an error line on standard error and status 1.
 * FinishStdout also checks the iostream buffer, so failures of text written through std::cout end
 * the process the same way.
 */
#include "internal/output/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <utility>

#include <fmt/format.h>

#include "internal/output/formatter.h"
#include "internal/platform/console.h"

namespace kelvo::output {
namespace {

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation; it stays empty until SetBeforeWrite sets it.
std::function<void()>& BeforeWrite() {
  static std::function<void()> hook;
  return hook;
}

[[noreturn]] void StdoutFailed(platform::WriteOutcome outcome) {
  if (outcome == platform::WriteOutcome::kClosed) throw ExitRequest{0};
  // errno is saved before WriteStderr runs, because that write could overwrite it.
  const int reason = errno;
  WriteStderr(fmt::format("Error: write to standard output: {}\n", std::strerror(reason)));
  throw ExitRequest{1};
}

}  // namespace

void WriteStdout(std::string_view text) {
  if (BeforeWrite()) BeforeWrite()();
  const platform::WriteOutcome outcome = platform::WriteStream(stdout, text);
  if (outcome != platform::WriteOutcome::kWritten) StdoutFailed(outcome);
}

void WriteStderr(std::string_view text) {
  if (BeforeWrite()) BeforeWrite()();
  std::fflush(stdout);  // whatever others left in the buffer comes first
  platform::WriteStream(stderr, text);
}

void FinishStdout() {
  std::cout.flush();
  const bool stream_failed = !std::cout;
  const int stream_reason = errno;  // the stream keeps none; its last write's is the best guess
  std::cout.clear();
  platform::WriteOutcome outcome = platform::WriteStream(stdout, "");
  if (outcome == platform::WriteOutcome::kWritten && stream_failed) {
    // A failed stream with no errno still counts as a failure, reported as EIO; EPIPE maps to
    // kClosed, so a reader that has gone ends the process quietly.
    errno = stream_reason != 0 ? stream_reason : EIO;
    outcome = errno == EPIPE ? platform::WriteOutcome::kClosed : platform::WriteOutcome::kFailed;
  }
  if (outcome != platform::WriteOutcome::kWritten) StdoutFailed(outcome);
}

void SetBeforeWrite(std::function<void()> hook) { BeforeWrite() = std::move(hook); }

}  // namespace kelvo::output
