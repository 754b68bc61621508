#include "internal/output/utf8.h"

#include <fmt/format.h>

namespace kelvo::output {

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  while (!s.empty()) {
    char32_t cp = 0;
    std::size_t n = DecodeUTF8(s, &cp);
    s.remove_prefix(n == 0 ? 1 : n);
    ++count;
  }
  return count;
}

std::string PadRight(std::string_view s, std::size_t width) {
  std::string out(s);
  std::size_t count = CharCount(s);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string EscapeControls(std::string_view s, bool keep_lines) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto byte = static_cast<unsigned char>(s.front());
    if (keep_lines && (byte == '\n' || byte == '\t')) {
      out += static_cast<char>(byte);
      s.remove_prefix(1);
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
      s.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    std::size_t n = DecodeUTF8(s, &cp);
    if (n == 0) n = 1;
    if (n == 2 && cp >= 0x80 && cp <= 0x9F) {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace kelvo::output
