#pragma once

// Keyboard and joystick events applied to the simulated C64. A key pressed (or tapped) goes
// into the KERNAL's keyboard buffer as the KERNAL's keyboard scan puts it there: its PETSCII
// code at $0277 + count, the count at $00C6, at most 10 waiting. Keys and joystick inputs
// that stay pressed are kept so that GET machine:input can list them. While the menu is
// shown the keys drive the menu, not the C64, and reach no buffer.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sim/input_events.h"

namespace kelvo::sim {

class MachineState;

// What is held down, in the order it was pressed.
struct HeldInputs {
  std::vector<std::string> keys;
  std::array<std::vector<std::string>, 2> joysticks;  // ports 1 and 2
};

// The inputs that a batch tapped (pressed and let go again at once).
using InputTaps = HeldInputs;

// `take_keys` lets the machine take what waits in the buffer; it is called when a key finds
// the buffer full, as a running machine empties it between two key strokes. A key that
// still finds it full (a program that does not read the keyboard) is dropped.
InputTaps ApplyInputEvents(MachineState& machine, const std::vector<InputEvent>& events,
                           const std::function<void()>& take_keys = {});

// The PETSCII code a key gives, with a shift key held or not; nothing for the keys that
// give none (shift, ctrl, commodore, restore).
std::optional<std::uint8_t> KeyPetscii(std::string_view key, bool shifted);

}  // namespace kelvo::sim
