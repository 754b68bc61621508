#pragma once

// Text from outside (the device's replies, names, memory) made fit for a terminal. One
// function for every place such text is shown, the --verbose trace included, so that no
// way out lets a device drive the terminal.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/util/ascii.h"
#include "internal/util/utf8.h"

namespace kelvo {

// `s` with its control characters, which could move the cursor, recolour or retitle the
// terminal, or hide what came before on the line, shown as escapes: the C0 controls and DEL
// as "\x1b", the C1 controls (U+0080 to U+009F) as "\u009b", and a byte 0x80 to 0x9F that
// is no part of a UTF-8 sequence as "\x9b" (a terminal in an 8-bit mode takes it for a C1
// control: 0x9B alone starts a control sequence). Everything else, other broken UTF-8
// included, is left as it is. With `keep_lines`, line feeds and tabs stay: for texts laid
// out over several lines, where they move nothing already shown.
inline std::string EscapeControls(std::string_view s, bool keep_lines = false) {
  std::string out;
  out.reserve(s.size());
  auto hex_escape = [&out](unsigned char byte) {
    out += "\\x";
    out += kLowerHexDigits[byte >> 4];
    out += kLowerHexDigits[byte & 0x0F];
  };
  while (!s.empty()) {
    const auto byte = static_cast<unsigned char>(s.front());
    if (keep_lines && (byte == '\n' || byte == '\t')) {
      out += static_cast<char>(byte);
      s.remove_prefix(1);
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      hex_escape(byte);
      s.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = DecodeUTF8(s, &cp);
    if (n == 0) {
      if (byte >= 0x80 && byte <= 0x9F) {
        hex_escape(byte);
      } else {
        out += static_cast<char>(byte);
      }
      s.remove_prefix(1);
      continue;
    }
    if (n == 2 && cp >= 0x80 && cp <= 0x9F) {
      out += "\\u00";
      out += kLowerHexDigits[cp >> 4];
      out += kLowerHexDigits[cp & 0x0F];
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace kelvo
