#pragma once

// The C64's screen as text: the character each screen code shows in the two character sets
// of the character ROM, reverse characters, and the conversion that the KERNAL's character
// output makes from PETSCII to screen codes. PETSCII graphics are drawn with the closest
// Unicode symbols, from the "Symbols for Legacy Computing" block where it has them.
//
// Pure functions over bytes: kelvo reads screen memory with them, and the key tables use them
// to know what a typed key shows.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvo::cbm {

// The two halves of the character ROM: the one the machine starts with, and the one that
// SHIFT and the Commodore key switch to.
enum class Charset { kUpperGraphics, kLowerUpper };

// The character that screen code `code` shows in `charset`; a reverse code ($80 and up)
// shows the same character in reverse.
char32_t ScreenCodeChar(std::uint8_t code, Charset charset);

// The character that best draws `code` where reverse video cannot be shown: a reverse block
// element becomes its complement (a reverse space a full block), any other reverse character
// stays as it is.
char32_t PlainScreenChar(std::uint8_t code, Charset charset);

// The screen code that printing PETSCII `petscii` puts on the screen, in normal video;
// nothing for the control codes, which act instead of printing.
std::optional<std::uint8_t> PetsciiToScreenCode(std::uint8_t petscii);

// `codes` as UTF-8 text; `plain` draws reverse characters with PlainScreenChar.
std::string ScreenCodesText(std::span<const std::uint8_t> codes, Charset charset, bool plain);

// The UTF-8 form of `c`.
void AppendUTF8(std::string& out, char32_t c);

}  // namespace kelvo::cbm
