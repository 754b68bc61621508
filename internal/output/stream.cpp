#include "internal/output/stream.h"

#include <cstdio>

namespace kelvo::output {
namespace {

void Write(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void WriteStdout(std::string_view text) { Write(stdout, text); }

void WriteStderr(std::string_view text) {
  std::fflush(stdout);  // whatever others left in the buffer comes first
  Write(stderr, text);
}

}  // namespace kelvo::output
