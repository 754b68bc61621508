#pragma once

// Standard output and error carry UTF-8 text with "\n" line ends on every system, so that
// a pipe or a file receives the same bytes from the Windows build as from the Linux one,
// and the status symbols (✓ ✗ ℹ 📁 📄) show on a Windows console instead of code page
// garbage.

#include <cstddef>
#include <cstdio>
#include <istream>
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

// Standard input as a stream of bytes (Windows: switched to binary mode first, so that no
// "\r\n" is changed and no Ctrl-Z ends it early), for commands that read a file from "-".
std::istream& BinaryStandardInput();

// Reads what standard input has ready, up to `length` bytes, waiting only until some arrive
// (a pipe's writer may pause for long); 0 at its end, or when a stop request interrupted the
// wait. -1 when it cannot be read.
long ReadStandardInput(char* buffer, std::size_t length);

// Writes `data` to standard output unchanged (no UTF-16 conversion on a Windows console) and
// flushes it; false when the write failed (a closed pipe, a full disk).
bool WriteStdoutBytes(std::string_view data);

}  // namespace kelvo::platform
