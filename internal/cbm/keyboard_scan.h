#pragma once

// What the KERNAL's keyboard scan makes of the keys held down at one moment: the PETSCII
// code it puts in the keyboard buffer. Keys go by the names of the device's keyboard input
// (KeyboardInputNames).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kelvo::cbm {

struct ScannedKeys {
  // The code of the key, from the table the modifiers select; nothing when no key among
  // them gives one (modifiers alone, RESTORE, CTRL with a key that has no control code).
  std::optional<std::uint8_t> petscii;
  // SHIFT and Commodore together (without CTRL) switch between the two character sets.
  bool switches_charset = false;
};

// CTRL selects its table before the others; SHIFT with Commodore switches the character set
// and decodes the key from the plain table. Of several keys that give a code, the last in
// matrix order wins, as the scan keeps the last one it finds. Unknown names are passed over.
ScannedKeys ScanKeyboard(std::span<const std::string_view> keys);

}  // namespace kelvo::cbm
