#pragma once

// Text typed into the machine as the keys of a C64 keyboard. Characters are the keys that
// print them in the machine's start-up character set (upper case and graphics, so "a" and
// "A" are both the A key); "\n" (a line feed or the two characters backslash and n) is
// RETURN; a name in braces is a key without a character: "{return}", "{clr}", "{f1}",
// "{red}", "{rvs on}". Each typed key is its PETSCII code, as the KERNAL puts it in the
// keyboard buffer, and the keyboard keys held together to type it.
//
// Pure functions over text, shared by kelvo (which types) and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::cbm {

struct TypedKey {
  std::uint8_t petscii = 0;
  // The keyboard's input names, a modifier (left_shift, commodore, ctrl) first when one is
  // held: {"left_shift", "2"} for a quotation mark.
  std::vector<std::string_view> keys;
};

// The keys that type `text`. Refused: a character no key types ("'~' at position 4 has no
// key on the C64 keyboard"), an unknown name ("unknown key {foo} at position 1") and a
// brace left open; positions count characters from 1. Text that is not UTF-8 is refused at
// the first byte that is not.
Result<std::vector<TypedKey>> ParseTypedText(std::string_view text);

// The names that braces take, in the order the help lists them, each with its first
// spelling only.
std::vector<std::string_view> KeyNames();

// The PETSCII code of a name that braces take ("return", "light red", "rvson"), spelled as
// ParseTypedText takes it.
std::optional<std::uint8_t> KeyNamePetscii(std::string_view name);

// The name the help lists for the key that gives `petscii`, when a named key gives it.
std::optional<std::string_view> PetsciiKeyName(std::uint8_t petscii);

// The names the device's keyboard input takes for the keys of the machine's keyboard, in the
// order of its key matrix (row by row), RESTORE last.
const std::vector<std::string_view>& KeyboardInputNames();

}  // namespace kelvo::cbm
