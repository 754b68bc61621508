#pragma once

// The formatter's two streams. Each call writes its whole text and flushes, so that lines
// on standard output and standard error keep their order when both go to one place.

#include <functional>
#include <string_view>

namespace kelvo::output {

// A failed write ends the process (ExitRequest): with "Error: write to standard output: ..."
// on standard error and status 1, or without a word and status 0 when the reader has gone
// (a closed pipe), since nobody is left to read the rest.
void WriteStdout(std::string_view text);

// Write errors are ignored: there is nowhere left to report them.
void WriteStderr(std::string_view text);

// Flushes what others (the command-line parser's help) left in standard output's buffers and
// reports a failure as WriteStdout does.
void FinishStdout();

// Runs before each write of WriteStdout and WriteStderr, so that a line drawn in place (the
// progress line) clears itself before other text arrives; an empty function removes it.
void SetBeforeWrite(std::function<void()> hook);

}  // namespace kelvo::output
