/*
 * Counts characters by stepping through decoded UTF-8, and pads text with spaces to a width in
 * characters.
 */
#include "internal/output/utf8.h"

namespace kelvo::output {

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  while (!s.empty()) {
    char32_t cp = 0;
    std::size_t n = DecodeUTF8(s, &cp);
    // A zero length from DecodeUTF8 still advances one byte, so broken input is counted byte by
    // byte and the loop always ends.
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

}  // namespace kelvo::output
