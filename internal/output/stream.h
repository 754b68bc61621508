#pragma once

// The formatter's two streams. Each call writes its whole text and flushes, so that lines
// on standard output and standard error keep their order when both go to one place.
// Write errors are ignored: there is nowhere left to report them.

#include <string_view>

namespace kelvo::output {

void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

}  // namespace kelvo::output
