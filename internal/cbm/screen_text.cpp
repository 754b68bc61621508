/*
 * Maps C64 screen codes to Unicode characters in both character sets, and PETSCII bytes to the
 * screen codes that printing them produces. ScreenCodeChar drops the reverse bit and chooses by
 * range: '@', the letters, '[', kSymbols, codes equal to ASCII from $20 to $3F, and then
 * kGraphics, with kLowerUpperGraphics taking precedence in the lower and upper case set.
 * PlainScreenChar builds on ScreenCodeChar and swaps reverse block characters for their
 * complements from kComplements. ScreenCodesText encodes either result as UTF-8 through
 * AppendUTF8. Every function is pure and keeps no state.
 */
#include "internal/cbm/screen_text.h"

#include <array>
#include <utility>

namespace kelvo::cbm {
namespace {

// Screen codes $40-$7F of the upper case and graphics set. The lower and upper case set
// differs only where kLowerUpperGraphics says.
constexpr std::array<char32_t, 64> kGraphics = {
    U'\u2500',     U'\u2660',     U'\U0001FB72', U'\U0001FB78', U'\U0001FB77', U'\U0001FB76',
    U'\U0001FB7A', U'\U0001FB71', U'\U0001FB74', U'\u256E',     U'\u2570',     U'\u256F',
    U'\U0001FB7C', U'\u2572',     U'\u2571',     U'\U0001FB7D', U'\U0001FB7E', U'\u25CF',
    U'\U0001FB7B', U'\u2665',     U'\U0001FB70', U'\u256D',     U'\u2573',     U'\u25CB',
    U'\u2663',     U'\U0001FB75', U'\u2666',     U'\u253C',     U'\U0001FB8C', U'\u2502',
    U'\u03C0',     U'\u25E5',     U'\u00A0',     U'\u258C',     U'\u2584',     U'\u2594',
    U'\u2581',     U'\u258F',     U'\u2592',     U'\u2595',     U'\U0001FB8F', U'\u25E4',
    U'\U0001FB87', U'\u251C',     U'\u2597',     U'\u2514',     U'\u2510',     U'\u2582',
    U'\u250C',     U'\u2534',     U'\u252C',     U'\u2524',     U'\u258E',     U'\u258D',
    U'\U0001FB88', U'\U0001FB82', U'\U0001FB83', U'\u2583',     U'\U0001FB7F', U'\u2596',
    U'\u259D',     U'\u2518',     U'\u2598',     U'\u259A',
};

// Where the lower and upper case set draws something else in $40-$7F: the capital letters
// and four graphics.
constexpr std::pair<std::uint8_t, char32_t> kLowerUpperGraphics[] = {
    {0x5E, U'\U0001FB95'},  // checker board
    {0x5F, U'\U0001FB98'},  // diagonal fill, upper left to lower right
    {0x69, U'\U0001FB99'},  // diagonal fill, upper right to lower left
    {0x7A, U'\u2713'},      // check mark
};

// Screen codes $1C-$1F: the pound sign and the two arrows.
constexpr std::array<char32_t, 4> kSymbols = {U'\u00A3', U']', U'\u2191', U'\u2190'};

// A block character and the one that fills the rest of its cell.
constexpr std::pair<char32_t, char32_t> kComplements[] = {
    {U' ', U'\u2588'},
    {U'\u00A0', U'\u2588'},
    {U'\u258C', U'\u2590'},
    {U'\u2584', U'\u2580'},
    {U'\u2594', U'\u2587'},
    {U'\u2581', U'\U0001FB86'},
    {U'\u258F', U'\U0001FB8B'},
    {U'\u2595', U'\u2589'},
    {U'\U0001FB87', U'\u258A'},
    {U'\u2597', U'\u259B'},
    {U'\u2582', U'\U0001FB85'},
    {U'\u258E', U'\U0001FB8A'},
    {U'\u258D', U'\U0001FB89'},
    {U'\U0001FB88', U'\u258B'},
    {U'\U0001FB82', U'\u2586'},
    {U'\U0001FB83', U'\u2585'},
    {U'\u2583', U'\U0001FB84'},
    {U'\u2596', U'\u259C'},
    {U'\u259D', U'\u2599'},
    {U'\u2598', U'\u259F'},
    {U'\u259A', U'\u259E'},
    {U'\u2592', U'\U0001FB90'},
    {U'\u25E5', U'\u25E3'},
    {U'\u25E4', U'\u25E2'},
    {U'\U0001FB95', U'\U0001FB96'},
};

}  // namespace

char32_t ScreenCodeChar(std::uint8_t code, Charset charset) {
  // Bit 7 only selects reverse video, so $81 gives the same character as $01. ScreenCodeChar never
  // reports reverse video; only PlainScreenChar acts on it.
  const std::uint8_t base = code & 0x7F;
  const bool lower = charset == Charset::kLowerUpper;
  if (base == 0x00) return U'@';
  // Codes 1 to 26 are the letters: $01 gives 'A' + 1 - 1 = 'A' and $1A gives 'Z'. The lower and
  // upper case set shows them as small letters.
  if (base <= 0x1A) return static_cast<char32_t>((lower ? U'a' : U'A') + base - 1);
  if (base == 0x1B) return U'[';
  // $1C to $1F index kSymbols from 0 to 3, so $1D gives ']'.
  if (base < 0x20) return kSymbols[base - 0x1C];
  if (base < 0x40) return static_cast<char32_t>(base);  // space, digits and punctuation
  // In the lower and upper case set, $41 to $5A are capitals ($41 gives 'A') and the four codes in
  // kLowerUpperGraphics draw their own graphics. Every other code from $40 up falls through to the
  // shared table.
  if (lower) {
    if (base >= 0x41 && base <= 0x5A) return static_cast<char32_t>(U'A' + base - 0x41);
    for (const auto& [at, drawn] : kLowerUpperGraphics) {
      if (at == base) return drawn;
    }
  }
  // Here base is $40 to $7F, so the index is 0 to 63, inside the 64 entries.
  return kGraphics[base - 0x40];
}

char32_t PlainScreenChar(std::uint8_t code, Charset charset) {
  const char32_t shown = ScreenCodeChar(code, charset);
  // Normal codes keep their character; $61 stays a half block.
  if ((code & 0x80) == 0) return shown;
  // The search goes by the shown character rather than the code, so it works in both sets. $A0
  // (reverse space) and $E0 (reverse no-break space) both become a full block. Characters that
  // aren't listed, such as a reverse 'A' at $81, stay as they are.
  for (const auto& [normal, reverse] : kComplements) {
    if (normal == shown) return reverse;
  }
  return shown;
}

std::optional<std::uint8_t> PetsciiToScreenCode(std::uint8_t petscii) {
  // These two ranges are control codes, which act instead of printing.
  if (petscii < 0x20 || (petscii >= 0x80 && petscii < 0xA0)) return std::nullopt;
  if (petscii < 0x40) return petscii;
  // $40-$5F become $00-$1F, so $41 becomes $01 ('A').
  if (petscii < 0x60) return static_cast<std::uint8_t>(petscii - 0x40);
  // $60-$7F become $40-$5F, the same screen codes as $C0-$DF below.
  if (petscii < 0x80) return static_cast<std::uint8_t>(petscii - 0x20);
  // $A0-$BF become $60-$7F.
  if (petscii < 0xC0) return static_cast<std::uint8_t>(petscii - 0x40);
  // By the last rule $FF would give $7F. It gives $5E instead, the same as $DE - $80.
  if (petscii == 0xFF) return 0x5E;  // pi, as $DE
  return static_cast<std::uint8_t>(petscii - 0x80);
}

// Encodes the character as one to four UTF-8 bytes by its size. '£' (U+00A3, below $800) becomes
// 0xC0|(0xA3>>6) = 0xC2, then 0x80|(0xA3&0x3F) = 0xA3.
void AppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Writes one character per code with no line breaks. `plain` chooses PlainScreenChar for every
// code, but only reverse codes differ.
std::string ScreenCodesText(std::span<const std::uint8_t> codes, Charset charset, bool plain) {
  std::string text;
  for (const std::uint8_t code : codes) {
    AppendUTF8(text, plain ? PlainScreenChar(code, charset) : ScreenCodeChar(code, charset));
  }
  return text;
}

}  // namespace kelvo::cbm
