// Device text on its way to a terminal: EscapeControls over arbitrary bytes. What comes out
// holds no C0 control, no DEL and no C1 control in UTF-8 form, and text without any control
// (nor a byte that could be a lone C1 control) passes unchanged.
//
// Input: the text, as it came from the device.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/output/utf8.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "device_text_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = kelvo::output::EscapeControls(text);
  bool had_control = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A byte 0x80-0x9F may be a lone C1 control, which is escaped too.
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) had_control = true;
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    Check(byte >= 0x20 && byte != 0x7F, "a C0 control or DEL left in the output");
    if (byte == 0xC2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      Check(next < 0x80 || next > 0x9F, "a C1 control left in the output");
    }
  }
  if (!had_control && text.find("\xC2") == std::string_view::npos) {
    Check(shown == text, "text without controls changed");
  }
  return 0;
}
