#pragma once

// BASIC V2 programs as text and as the bytes the C64 keeps in memory.
//
// The text is one line a BASIC line: its number, a space, then the statements. Keywords are
// written out (PRINT, GOTO, ...) and become tokens outside strings, REM and DATA, as the C64's
// own line editor makes them; letters may be of either case. Strings, REM and DATA are the
// characters the machine shows in its power-on character set (upper case and graphics), the
// control codes as the names `machine type` takes ({clr}, {red}, {rvs on}, ...), and any other
// byte as {$xx}. Listing gives that text back so that tokenising it again gives the same bytes.
//
// Pure functions over text and bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::cbm {

// Where BASIC programs start (TXTTAB after power-on) and the first byte they may not reach
// (MEMSIZ: BASIC's ROM lies above).
inline constexpr std::uint16_t kBasicStart = 0x0801;
inline constexpr std::uint16_t kBasicEnd = 0xA000;
inline constexpr std::uint16_t kMaxLineNumber = 63999;
// The most bytes a line may take in memory: link, number, tokens and the closing zero. LIST
// walks a line with an 8-bit index and stops at the end of its page.
inline constexpr std::size_t kMaxStoredLine = 255;

struct BasicLine {
  std::uint16_t number = 0;
  std::string text;  // the statements as listed, without the number
};

// The tokens of one line's statements (no link, number or closing zero). Refusals say what is
// wrong: "unknown name {foo}", "'~' is no character of the C64".
Result<std::vector<std::uint8_t>> TokenizeStatements(std::string_view text);

// A whole program: the bytes from `start` on, lines linked, ending in the two zero bytes.
// Blank lines are skipped; a refusal names the text's line: "line 3: no line number".
Result<std::vector<std::uint8_t>> TokenizeProgram(std::string_view text,
                                                  std::uint16_t start = kBasicStart);

// The text of one line's tokens, as TokenizeStatements reads it back into the same bytes.
std::string ListStatements(std::span<const std::uint8_t> tokens);

// The lines of the program in `memory`, whose first byte is at `start`, up to its end marker
// (a link whose high byte is zero). A link that does not lead forward within `memory`, or a
// program without an end marker, is refused naming the address.
Result<std::vector<BasicLine>> ListProgram(std::span<const std::uint8_t> memory,
                                           std::uint16_t start = kBasicStart);

// The text form of `lines`: "10 PRINT" and a line feed each.
std::string ProgramText(const std::vector<BasicLine>& lines);

}  // namespace kelvo::cbm
