// BASIC program text tokenised into program bytes. An accepted text gives lines whose links
// lead forward to a single end marker, whose numbers rise and stay within 63999, and each no
// longer than a line may be; listed again and tokenised, it gives the same bytes. A refusal
// is one line naming the text's line.
//
// Input: the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/cbm/basic.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "basic_text_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cbm = kelvo::cbm;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvo::Result<std::vector<std::uint8_t>> program = cbm::TokenizeProgram(text);
  if (!program) {
    Check(program.error().starts_with("line "), "refusal without the line");
    Check(program.error().find('\n') == std::string::npos, "refusal over more than one line");
    return 0;
  }
  Check(program->size() >= 2 && cbm::kBasicStart + program->size() <= cbm::kBasicEnd,
        "program outside BASIC's memory");
  std::size_t at = 0;
  long previous = -1;
  for (;;) {
    const std::size_t link = (*program)[at] | ((*program)[at + 1] << 8);
    if (link == 0) break;
    const std::size_t next = link - cbm::kBasicStart;
    Check(next > at + 4 && next <= program->size() - 2, "a link that does not lead forward");
    Check(next - at <= cbm::kMaxStoredLine, "a line longer than a line may be");
    Check((*program)[next - 1] == 0, "a line that does not end in zero");
    const long number = (*program)[at + 2] | ((*program)[at + 3] << 8);
    Check(number > previous && number <= cbm::kMaxLineNumber, "line numbers out of order");
    previous = number;
    at = next;
  }
  Check(at + 2 == program->size(), "bytes after the end marker");
  kelvo::Result<std::vector<cbm::BasicLine>> lines = cbm::ListProgram(*program);
  Check(lines.has_value(), "a tokenised program does not list");
  kelvo::Result<std::vector<std::uint8_t>> again = cbm::TokenizeProgram(cbm::ProgramText(*lines));
  Check(again.has_value() && *again == *program, "the listing does not tokenise back the same");
  return 0;
}
