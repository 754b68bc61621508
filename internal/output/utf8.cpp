#include "internal/output/utf8.h"

namespace kelvo::output {

std::size_t DecodeUTF8(std::string_view s, char32_t* code_point) {
  if (s.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    *code_point = b0;
    return 1;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF (F5-FF)
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return length;
}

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

}  // namespace kelvo::output
