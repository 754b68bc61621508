#pragma once

// What the BASIC tokeniser and lister share: the token table, how a byte is written as text
// and read back, and the C64's line cruncher over bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::cbm::basic {

inline constexpr std::uint8_t kFirstToken = 0x80;
inline constexpr std::uint8_t kDataToken = 0x83;
inline constexpr std::uint8_t kRemToken = 0x8F;
inline constexpr std::uint8_t kPi = 0xFF;

// The keywords in token order from $80, spelled in PETSCII as the ROM's table has them.
std::span<const std::string_view> Keywords();

// A byte of a line before crunching; `literal` when the text gave it in braces, so that it
// never becomes part of a keyword.
struct TextByte {
  std::uint8_t byte = 0;
  bool literal = false;
};

// The line as the C64's cruncher stores it: keywords tokenised outside strings, and not after
// REM or within DATA up to the next colon. The first keyword of the table that matches wins;
// abbreviations (a letter with SHIFT) and "?" for PRINT stay as they are.
std::vector<std::uint8_t> Crunch(std::span<const TextByte> line);

// The byte that a character of the text stands for: the printing PETSCII code that shows it
// in the power-on character set (lower-case letters and "^" as their capitals and the up
// arrow); nothing for a character the C64 cannot show.
std::optional<std::uint8_t> CharByte(char32_t c);

// A byte as text where it is a character (in strings, REM and DATA, or a letter or sign
// between keywords): the character it shows, {name} for a named control code, else {$xx}.
void AppendByteText(std::string& out, std::uint8_t byte);

}  // namespace kelvo::cbm::basic
