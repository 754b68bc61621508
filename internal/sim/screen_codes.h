#pragma once

// The C64's two ways of writing a character: PETSCII, what the keyboard gives and programs
// print, and screen codes, what screen memory holds. The screen editor turns one into the
// other when it puts a character on the screen and back when it reads a line off it.

#include <cstdint>
#include <optional>

namespace kelvo::sim {

// The screen code that shows PETSCII `code`; nothing for control codes (colours, cursor
// movement, RETURN, ...), which the editor carries out instead of showing.
std::optional<std::uint8_t> PetsciiToScreenCode(std::uint8_t code);

// The PETSCII code a screen code reads back as, reverse video ignored, as the editor reads
// a line when RETURN is pressed. Codes 0x40-0x5F of the graphics set read back as the
// shifted letters 0xC1-0xDA, 0x60-0x7F as the graphics 0xA0-0xBF.
std::uint8_t ScreenCodeToPetscii(std::uint8_t screen_code);

// Shown inside quotes (and after INST): a control code as a reversed character.
std::uint8_t QuotedControlScreenCode(std::uint8_t code);

// The text colour a PETSCII colour code selects (0-15); nothing for other codes.
std::optional<std::uint8_t> PetsciiColour(std::uint8_t code);

}  // namespace kelvo::sim
