// kelvo-sim's screen editor and the reading of the line RETURN hands to BASIC.
//
// Input: keys as the keyboard buffer holds them (PETSCII, any byte).
// Each key is typed into a machine at its READY prompt; the cursor stays on the screen and
// within a logical line of 80 columns, a line RETURN gives is at most 80 characters without
// trailing spaces, and what the line reader makes of it keeps its limits: a LOAD's device
// and secondary address fit a byte, its name comes from the line and holds no quote. The
// whole input is also read as one line and as a file name pattern.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "internal/sim/basic_line.h"
#include "internal/sim/disk_load.h"
#include "internal/sim/machine_state.h"
#include "internal/sim/screen_editor.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "typed_line_fuzz: %s\n", what);
  std::abort();
}

void CheckLine(std::string_view text) {
  const kelvo::sim::DirectLine line = kelvo::sim::ParseDirectLine(text);
  if (line.kind != kelvo::sim::DirectLine::Kind::kLoad) return;
  Check(line.device >= 0 && line.device <= 255, "a device number outside a byte");
  Check(line.secondary >= 0 && line.secondary <= 255, "a secondary address outside a byte");
  Check(line.file_name.find('"') == std::string::npos, "a quote in the file name");
  Check(text.find(line.file_name) != std::string_view::npos, "a file name not from the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckLine(input);
  kelvo::sim::FileNameMatches(input, "demo");

  kelvo::sim::MachineState machine;
  kelvo::sim::ScreenEditor editor(machine);
  for (const char key : input) {
    const std::optional<std::string> line = editor.Type(static_cast<std::uint8_t>(key));
    Check(machine.Peek(0x00D6) < kelvo::sim::kScreenRows, "the cursor below the screen");
    Check(machine.Peek(0x00D3) < 2 * kelvo::sim::kScreenColumns, "the cursor past 80 columns");
    if (!line) continue;
    Check(line->size() <= 2 * kelvo::sim::kScreenColumns, "a line longer than 80");
    Check(line->empty() || line->back() != ' ', "a line with trailing spaces");
    CheckLine(*line);
  }
  return 0;
}
