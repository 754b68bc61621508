#pragma once

// Standard output and error carry UTF-8 text with "\n" line ends on every system, so that
// a pipe or a file receives the same bytes from the Windows build as from the Linux one,
// and the status symbols (✓ ✗ ℹ 📁 📄) show on a Windows console instead of code page
// garbage.

#include <cstdio>
#include <string_view>

namespace kelvo::platform {

// Called once at the start of main, before anything is written. On Windows: puts both
// streams in binary mode (no "\r\n"), and when a console is attached switches its output
// code page to UTF-8; the console's code page and modes are put back when the process
// exits, since the console outlives it and belongs to the user's shell. Elsewhere: ignores
// SIGPIPE, so that a reader that goes away shows as a failed write instead of killing the
// process.
void SetUpStandardStreams();

// How a write to a standard stream went.
enum class WriteOutcome {
  kWritten,
  kClosed,  // the reader has gone (a pipe closed early, as by `| head -1`)
  kFailed,  // any other failure; errno holds the reason
};

// Writes all of `text` (UTF-8) to `stream` and flushes it. On a Windows console the text goes
// in as UTF-16, which every console shows right whatever its code page; elsewhere the bytes
// go out unchanged.
WriteOutcome WriteStream(std::FILE* stream, std::string_view text);

}  // namespace kelvo::platform
