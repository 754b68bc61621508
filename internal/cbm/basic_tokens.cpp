/*
 * Holds the C64 keyword table and the conversions between characters and PETSCII bytes that the
 * tokeniser and lister share. CharByte and AppendByteText rest on the same Canonical set, so a
 * character read in becomes the one byte written as that character, and other bytes go in braces.
 * Crunch replaces the first keyword of the table that matches with its token, tracking quotes,
 * DATA and REM as the lister's Pieces does.
 */
#include "internal/cbm/basic_tokens.h"

#include <array>

#include <fmt/format.h>

#include "internal/cbm/keys.h"
#include "internal/cbm/screen_text.h"

namespace kelvo::cbm::basic {
namespace {

// Entry k is token $80+k, 76 in all up to GO at $CB; order matters because the first match wins,
// so INPUT# comes before INPUT and PRINT# before PRINT.
constexpr std::string_view kKeywords[] = {
    "END",  "FOR",    "NEXT",    "DATA",   "INPUT#", "INPUT", "DIM",  "READ", "LET",  "GOTO",
    "RUN",  "IF",     "RESTORE", "GOSUB",  "RETURN", "REM",   "STOP", "ON",   "WAIT", "LOAD",
    "SAVE", "VERIFY", "DEF",     "POKE",   "PRINT#", "PRINT", "CONT", "LIST", "CLR",  "CMD",
    "SYS",  "OPEN",   "CLOSE",   "GET",    "NEW",    "TAB(",  "TO",   "FN",   "SPC(", "THEN",
    "NOT",  "STEP",   "+",       "-",      "*",      "/",     "^",    "AND",  "OR",   ">",
    "=",    "<",      "SGN",     "INT",    "ABS",    "USR",   "FRE",  "POS",  "SQR",  "RND",
    "LOG",  "EXP",    "COS",     "SIN",    "TAN",    "ATN",   "PEEK", "LEN",  "STR$", "VAL",
    "ASC",  "CHR$",   "LEFT$",   "RIGHT$", "MID$",   "GO",
};

// The printing codes that text is read into: one for each character the power-on set shows.
// The others that show the same ($60-$7F, $DE, $E0-$FE) are written in braces; pi is $FF, as
// the screen editor stores it.
bool Canonical(std::uint8_t byte) {
  // That is $20-$5F, $A0-$DF without $DE, and $FF.
  return (byte >= 0x20 && byte < 0x60) || (byte >= 0xA0 && byte < 0xE0 && byte != 0xDE) ||
         byte == kPi;
}

char32_t Shown(std::uint8_t byte) {
  // Called here only with Canonical bytes.
  return ScreenCodeChar(*PetsciiToScreenCode(byte), Charset::kUpperGraphics);
}

// The keyword of the table that matches at `at` (its index), if any.
std::optional<std::size_t> MatchKeyword(std::span<const TextByte> line, std::size_t at) {
  // The first match in table order wins; a literal byte breaks any match, which is how braced
  // letters stay letters.
  const std::span<const std::string_view> keywords = Keywords();
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    const std::string_view word = keywords[k];
    if (at + word.size() > line.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < word.size() && match; ++i) {
      const TextByte& b = line[at + i];
      match = !b.literal && b.byte == static_cast<std::uint8_t>(word[i]);
    }
    if (match) return k;
  }
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> Keywords() { return kKeywords; }

std::vector<std::uint8_t> Crunch(std::span<const TextByte> line) {
  std::vector<std::uint8_t> out;
  bool quoted = false;
  bool data = false;
  bool rem = false;
  for (std::size_t at = 0; at < line.size();) {
    const TextByte& b = line[at];
    std::uint8_t stored = b.byte;
    std::size_t length = 1;
    if (rem || quoted || data || b.literal || b.byte >= 0x80 || b.byte == ' ' || b.byte == '"' ||
        (b.byte >= '0' && b.byte <= ';')) {
      // Copied as it is; digits, ':' and ';' never start a keyword.
    } else if (const std::optional<std::size_t> k = MatchKeyword(line, at)) {
      stored = static_cast<std::uint8_t>(kFirstToken + *k);
      // The whole keyword is consumed: "INPUT#1" stores $84 and moves on six bytes.
      length = kKeywords[*k].size();
    }
    out.push_back(stored);
    at += length;
    // After REM nothing changes the state, so quotes in a REM do not count.
    if (rem) continue;
    // The state follows the stored byte, so a quote given in braces toggles quoting as well.
    if (stored == '"') quoted = !quoted;
    if (quoted) continue;
    // A colon ends DATA only outside a string, so "X:Y" in DATA keeps DATA on.
    if (stored == ':') data = false;
    if (stored == kDataToken) data = true;
    if (stored == kRemToken) rem = true;
  }
  return out;
}

std::optional<std::uint8_t> CharByte(char32_t c) {
  // Built on the first call: the character each Canonical byte shows, 0 for the others.
  static const std::array<char32_t, 256> shown = [] {
    std::array<char32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
      if (Canonical(static_cast<std::uint8_t>(byte))) {
        table[static_cast<std::size_t>(byte)] = Shown(static_cast<std::uint8_t>(byte));
      }
    }
    return table;
  }();
  // Lower-case letters read as the capitals $41-$5A, and '^' as the up arrow $5E.
  if (c >= U'a' && c <= U'z') return static_cast<std::uint8_t>(c - U'a' + 0x41);
  if (c == U'^') return 0x5E;
  // Without this, U+0000 would match the zeros the table holds for bytes that are not Canonical.
  if (c == 0) return std::nullopt;
  // The search returns the lowest byte that shows c.
  for (std::size_t byte = 0; byte < shown.size(); ++byte) {
    if (shown[byte] == c) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

void AppendByteText(std::string& out, std::uint8_t byte) {
  if (Canonical(byte)) {
    AppendUTF8(out, Shown(byte));
    return;
  }
  // Key names are used only for bytes with no screen code, such as $93 as {clr}; others, such as
  // $61, become {$61}.
  if (!PetsciiToScreenCode(byte)) {
    if (const std::optional<std::string_view> name = PetsciiKeyName(byte)) {
      out += fmt::format("{{{}}}", *name);
      return;
    }
  }
  out += fmt::format("{{${:02x}}}", byte);
}

}  // namespace kelvo::cbm::basic
