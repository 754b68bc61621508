/*
 * Applies checked InputEvents to a MachineState, sharing `machine.held_inputs` and
 * `machine.tap_queue` with later calls. Press and release change the held lists at once, and a
 * keyboard press also types its chord. Keyboard taps go onto the queue, each starting no sooner
 * than the previous tap's start plus kTapDown and kTapUp. PlayDueTaps, called later, types each
 * tap once kKeyScan has passed since its start and drops taps that are over. ListedKeys joins the
 * held keys with the unfinished taps. In this file, TypeChord is the only place that writes the
 * keyboard buffer or switches the character set.
 */
#include "internal/sim/machine_input.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "internal/cbm/keyboard_scan.h"
#include "internal/cbm/keys.h"
#include "internal/sim/machine_state.h"

namespace kelvo::sim {
namespace {

constexpr std::uint32_t kKeyBuffer = 0x0277;
constexpr std::uint32_t kKeyCount = 0x00C6;
constexpr std::uint32_t kKeyBufferSize = 0x0289;  // the KERNAL's limit, 10 after start-up
constexpr std::uint32_t kCharsetLock = 0x0291;    // bit 7: SHIFT+Commodore switches nothing
constexpr std::uint32_t kVICMemory = 0xD018;

bool HeldContains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A key already held keeps its first position, so `held` stays in press order with no duplicates.
void PressInputs(std::vector<std::string>& held, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (!HeldContains(held, input)) held.push_back(input);
  }
}

void ReleaseInputs(std::vector<std::string>& held, const std::vector<std::string>& inputs) {
  std::erase_if(held, [&](const std::string& name) { return HeldContains(inputs, name); });
}

bool IsModifierKey(std::string_view key) {
  return key == "left_shift" || key == "right_shift" || key == "commodore" || key == "ctrl";
}

// The scan sees `keys` down with the modifiers held already; the code it decodes goes into
// the buffer unless that is full (a program that does not read the keyboard loses keys).
void TypeChord(MachineState& machine, const std::vector<std::string>& keys) {
  // With the menu shown or the power off, nothing is typed and the character set is not switched.
  // Of the held keys, only modifiers join the chord: with "left_shift" held, a tap of ["a"] is
  // scanned as left_shift plus a.
  if (machine.menu_shown || !machine.powered) return;
  std::vector<std::string_view> down(keys.begin(), keys.end());
  for (const std::string& held : machine.held_inputs.keys) {
    if (IsModifierKey(held)) down.push_back(held);
  }
  const cbm::ScannedKeys scanned = cbm::ScanKeyboard(down);
  // This flips bit 1 of $D018, for example start-up $15 becomes $17, unless bit 7 of $0291 is set.
  // It happens even when the chord types no character.
  if (scanned.switches_charset && (machine.Peek(kCharsetLock) & 0x80) == 0) {
    machine.Poke(kVICMemory, machine.Peek(kVICMemory) ^ 0x02);
  }
  if (!scanned.petscii) return;
  // The limit is the smaller of $0289 and 10. A $0289 of 0 stores nothing, and a count of 10 drops
  // the key. Because count < limit <= 10, the write stays within $0277..$0280.
  const std::uint8_t limit = std::min<std::uint8_t>(machine.Peek(kKeyBufferSize), 10);
  const std::uint8_t count = machine.Peek(kKeyCount);
  if (count >= limit) return;
  machine.Poke(kKeyBuffer + count, *scanned.petscii);
  machine.Poke(kKeyCount, static_cast<std::uint8_t>(count + 1));
}

}  // namespace

std::array<std::vector<std::string>, 2> ApplyInputEvents(MachineState& machine,
                                                         const std::vector<InputEvent>& events,
                                                         InputClock::time_point now) {
  std::array<std::vector<std::string>, 2> joystick_taps;
  HeldInputs& held = machine.held_inputs;
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::kReleaseAll) {
      held = HeldInputs();
      continue;
    }
    const bool keyboard = event.kind == InputEvent::Kind::kKeyboard;
    // The ternary evaluates the index only for joystick events, whose port the parser restricts to
    // 1 or 2. Keyboard events keep port 0, which would index -1.
    std::vector<std::string>& down = keyboard ? held.keys : held.joysticks[event.port - 1];
    // Events apply in batch order. release_all empties the keys and both joysticks, but leaves
    // queued taps.
    switch (event.transition) {
      case InputEvent::Transition::kPress:
        // The chord is typed before its keys join the held list.
        if (keyboard) TypeChord(machine, event.inputs);
        PressInputs(down, event.inputs);
        break;
      case InputEvent::Transition::kRelease:
        ReleaseInputs(down, event.inputs);
        break;
      case InputEvent::Transition::kTap:
        if (keyboard) {
          // The first tap with an empty queue starts at `now` (T). Further taps in the same batch
          // start at T+100ms and T+200ms. Tap keys never join `held`.
          InputClock::time_point start = now;
          if (!machine.tap_queue.empty()) {
            start = std::max(start, machine.tap_queue.back().start + kTapDown + kTapUp);
          }
          machine.tap_queue.push_back({event.inputs, start});
        } else {
          // Joystick taps go only into the returned array, with duplicates merged per port.
          PressInputs(joystick_taps[event.port - 1], event.inputs);
        }
        break;
    }
  }
  return joystick_taps;
}

void PlayDueTaps(MachineState& machine, InputClock::time_point now,
                 const std::function<void()>& after_key) {
  for (QueuedTap& tap : machine.tap_queue) {
    // Queue starts only increase, so the first tap not yet seen by the scan (start + 17ms after
    // `now`) ends the loop.
    if (tap.start + kKeyScan > now) break;
    if (tap.played) continue;
    tap.played = true;
    TypeChord(machine, tap.keys);
    if (after_key) after_key();
  }
  // Taps leave only from the front, once played and over: a tap starting at T is typed at T+17ms
  // and removed at T+100ms or later.
  while (!machine.tap_queue.empty() && machine.tap_queue.front().played &&
         machine.tap_queue.front().start + kTapDown + kTapUp <= now) {
    machine.tap_queue.pop_front();
  }
}

// Taps whose time is over are skipped even before PlayDueTaps removes them. Queued taps not yet
// played are listed too.
std::vector<std::string> ListedKeys(const MachineState& machine, InputClock::time_point now) {
  std::vector<std::string> keys = machine.held_inputs.keys;
  for (const QueuedTap& tap : machine.tap_queue) {
    if (tap.start + kTapDown + kTapUp <= now) continue;
    PressInputs(keys, tap.keys);
  }
  return InTableOrder(std::move(keys), KeyboardInputNames());
}

std::vector<std::string> InTableOrder(std::vector<std::string> names,
                                      const std::vector<std::string_view>& table) {
  // A name missing from the table gets position table.size(). So it sorts last, and stable_sort
  // keeps such names in their original order.
  const auto position = [&table](const std::string& name) {
    return std::find(table.begin(), table.end(), name) - table.begin();
  };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return position(a) < position(b);
  });
  return names;
}

}  // namespace kelvo::sim
