// Memory listed as a BASIC program, as `basic list` reads it from the machine. The walk ends
// (a link must lead forward) with lines or a refusal that names an address; every listed
// line that a line may be tokenises back into the bytes it came from.
//
// Input: the memory from $0801 on.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "internal/cbm/basic.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "basic_list_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cbm = kelvo::cbm;
  const std::span<const std::uint8_t> memory(data, size);
  kelvo::Result<std::vector<cbm::BasicLine>> lines = cbm::ListProgram(memory);
  if (!lines) {
    Check(lines.error().find('$') != std::string::npos, "refusal without an address");
    return 0;
  }
  // Each line's bytes up to its zero list as text that gives them back.
  std::size_t at = 0;
  for (const cbm::BasicLine& line : *lines) {
    const std::size_t next = (memory[at] | (memory[at + 1] << 8)) - cbm::kBasicStart;
    std::size_t end = at + 4;
    while (end < next && memory[end] != 0) ++end;
    kelvo::Result<std::vector<std::uint8_t>> tokens = cbm::TokenizeStatements(line.text);
    Check(tokens.has_value(), "a listed line does not tokenise");
    if (end - at + 1 > cbm::kMaxStoredLine) {
      at = next;
      continue;
    }
    Check(std::vector<std::uint8_t>(memory.begin() + at + 4, memory.begin() + end) == *tokens,
          "a listed line tokenises into other bytes");
    at = next;
  }
  return 0;
}
