#pragma once

// Keyboard and joystick events applied to the simulated C64, as the device applies them.
// The keys of one event act together: a tap is one chord (["ctrl", "3"] types {red}), as the
// KERNAL's keyboard scan decodes the keys down at that moment, and its code goes into the
// keyboard buffer ($0277 + count, the count at $00C6, at most 10 waiting). Taps queue and
// play one after another after the batch is answered, each held kTapDown and then let go
// for kTapUp; press and release change the held keys at once. While the menu is shown the
// keys drive the menu, not the C64, and reach no buffer.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "internal/sim/input_events.h"

namespace kelvo::sim {

class MachineState;

using InputClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kTapDown{60};
inline constexpr std::chrono::milliseconds kTapUp{40};
// The KERNAL scans the keyboard sixty times a second: a key is seen one scan after it went
// down, so a client that looks at once finds the buffer as it was.
inline constexpr std::chrono::milliseconds kKeyScan{17};

// What is held down, in the order it was pressed.
struct HeldInputs {
  std::vector<std::string> keys;
  std::array<std::vector<std::string>, 2> joysticks;  // ports 1 and 2
};

// A keyboard tap waiting to be played or being played: its keys go down at `start`.
struct QueuedTap {
  std::vector<std::string> keys;
  InputClock::time_point start;
  bool played = false;  // its key has reached the machine
};

// Applies a checked batch at `now`: press, release and release_all at once, keyboard taps
// queued behind those still waiting. Returns the joystick inputs the batch tapped (held for
// one tick, so only the reply sees them).
std::array<std::vector<std::string>, 2> ApplyInputEvents(MachineState& machine,
                                                         const std::vector<InputEvent>& events,
                                                         InputClock::time_point now);

// Plays the queued taps whose keys the scan has seen by `now`, each followed by `after_key` (the
// machine taking what waits in its buffer), and forgets the taps that are over.
void PlayDueTaps(MachineState& machine, InputClock::time_point now,
                 const std::function<void()>& after_key);

// The keys a batch's reply lists: the held ones and those of taps not yet over, in the
// order of the keyboard matrix.
std::vector<std::string> ListedKeys(const MachineState& machine, InputClock::time_point now);

// `names` in the order of `table`.
std::vector<std::string> InTableOrder(std::vector<std::string> names,
                                      const std::vector<std::string_view>& table);

}  // namespace kelvo::sim
