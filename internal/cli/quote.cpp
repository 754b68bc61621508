#include "internal/cli/quote.h"

#include <cstdint>

#include <fmt/format.h>

namespace kelvo::cli {
namespace {

// Above 0x10FFFF, so no decoded code point can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[pos]; returns the code point and its length, or
// kInvalid with length 1 for a byte that does not start a well-formed sequence.
char32_t DecodeRune(std::string_view text, size_t pos, size_t* length) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  *length = 1;
  if (b0 < 0x80) return b0;
  size_t need;
  char32_t cp;
  char32_t min;
  // The lead byte fixes how many continuation bytes follow and the smallest code point that length
  // may encode, which rejects overlong forms such as C0 80.
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  // pos + need is the index of the last continuation byte, so it must lie inside the text.
  if (pos + need >= text.size()) return kInvalid;  // truncated sequence
  for (size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Every failure leaves length at 1, so the caller escapes only the lead byte and re-examines the
  // byte after it.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  *length = need + 1;
  return cp;
}

// Whether a (valid, non-ASCII) code point is shown as itself. Control, format, separator
// and private-use characters are escaped; everything else is taken as printable.
bool Printable(char32_t cp) {
  // Only reached for non-ASCII code points, so this catches 0x80 to 0x9F.
  if (cp < 0xA0) return false;  // C1 controls
  if (cp == 0xA0 || cp == 0xAD || cp == 0x1680 || cp == 0x180E) return false;
  if (cp >= 0x2000 && cp <= 0x200F) return false;  // spaces, zero-width, direction marks
  if (cp >= 0x2028 && cp <= 0x202F) return false;  // separators, embeddings
  if (cp >= 0x205F && cp <= 0x206F) return false;
  if (cp == 0x3000 || cp == 0xFEFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  if (cp == 0xFFFE || cp == 0xFFFF) return false;
  if (cp >= 0xF0000) return false;  // supplementary private use
  return true;
}

void AppendEscapedASCII(std::string& out, unsigned char c, char quote) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Only the quote passed in is escaped: Quote leaves a single quote as is, QuoteChar a double
  // quote.
  if (c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20 || c == 0x7F) {
    // Byte 0x01 becomes \x01, DEL becomes \x7f.
    out += fmt::format("\\x{:02x}", c);
  } else {
    out += static_cast<char>(c);
  }
}

void AppendEscapedRune(std::string& out, char32_t cp, std::string_view raw) {
  if (Printable(cp)) {
    out += raw;
  } else if (cp < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<std::uint32_t>(cp));
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      AppendEscapedASCII(out, c, '"');
      ++pos;
      continue;
    }
    size_t length;
    char32_t cp = DecodeRune(text, pos, &length);
    if (cp == kInvalid) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      AppendEscapedRune(out, cp, text.substr(pos, length));
    }
    pos += length;
  }
  out += '"';
  return out;
}

std::string QuoteChar(unsigned char c) {
  std::string out = "'";
  if (c < 0x80) {
    AppendEscapedASCII(out, c, '\'');
  } else {
    // The byte's number as a code point, written in UTF-8.
    std::string raw{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    AppendEscapedRune(out, c, raw);
  }
  out += '\'';
  return out;
}

std::string Backquote(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    // A backquote cannot be escaped inside backquotes, so it, DEL and any control but tab send the
    // whole text to Quote.
    if (c == '`' || c == 0x7F || (c < 0x20 && c != '\t')) return Quote(text);
    if (c >= 0x80) {
      char32_t cp = DecodeRune(text, pos, &length);
      // Undecodable UTF-8 and U+FEFF also fall back to Quote; other non-ASCII characters stay as
      // written.
      if (cp == kInvalid || cp == 0xFEFF) return Quote(text);
    }
    pos += length;
  }
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

// An empty list gives "[]".
std::string BackquoteList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += Backquote(words[i]);
  }
  out += ']';
  return out;
}

}  // namespace kelvo::cli
