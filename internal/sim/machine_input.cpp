#include "internal/sim/machine_input.h"

#include <algorithm>

#include "internal/sim/machine_state.h"

namespace kelvo::sim {
namespace {

constexpr std::uint32_t kKeyBuffer = 0x0277;
constexpr std::uint32_t kKeyCount = 0x00C6;
constexpr std::uint32_t kKeyBufferSize = 0x0289;  // the KERNAL's limit, 10 after start-up

struct KeyCode {
  std::string_view name;
  std::uint8_t plain;
  std::uint8_t shifted;
};

// The KERNAL's decode tables, for the keys that give a code.
constexpr KeyCode kKeyCodes[] = {
    {"inst_del", 0x14, 0x94},
    {"return", 0x0D, 0x8D},
    {"cursor_left_right", 0x1D, 0x9D},
    {"f7", 0x88, 0x8C},
    {"f1", 0x85, 0x89},
    {"f3", 0x86, 0x8A},
    {"f5", 0x87, 0x8B},
    {"cursor_up_down", 0x11, 0x91},
    {"1", 0x31, 0x21},
    {"2", 0x32, 0x22},
    {"3", 0x33, 0x23},
    {"4", 0x34, 0x24},
    {"5", 0x35, 0x25},
    {"6", 0x36, 0x26},
    {"7", 0x37, 0x27},
    {"8", 0x38, 0x28},
    {"9", 0x39, 0x29},
    {"0", 0x30, 0x30},
    {"plus", 0x2B, 0xDB},
    {"minus", 0x2D, 0xDD},
    {"period", 0x2E, 0x3E},
    {"colon", 0x3A, 0x5B},
    {"at", 0x40, 0xBA},
    {"comma", 0x2C, 0x3C},
    {"pound", 0x5C, 0xA9},
    {"star", 0x2A, 0xC0},
    {"semicolon", 0x3B, 0x5D},
    {"clr_home", 0x13, 0x93},
    {"equals", 0x3D, 0x3D},
    {"arrow_up", 0x5E, 0xDE},
    {"slash", 0x2F, 0x3F},
    {"arrow_left", 0x5F, 0x5F},
    {"space", 0x20, 0xA0},
    {"run_stop", 0x03, 0x83},
};

bool IsShiftKey(std::string_view key) { return key == "left_shift" || key == "right_shift"; }

bool HeldContains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void PressInputs(std::vector<std::string>& held, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (!HeldContains(held, input)) held.push_back(input);
  }
}

void ReleaseInputs(std::vector<std::string>& held, const std::vector<std::string>& inputs) {
  std::erase_if(held, [&](const std::string& name) { return HeldContains(inputs, name); });
}

// The keys of one event reach the buffer in the order given, shifted when a shift key is
// held already or pressed with them.
void TypeKeys(MachineState& machine, const std::vector<std::string>& held,
              const std::vector<std::string>& inputs, const std::function<void()>& take_keys) {
  if (machine.menu_shown) return;
  const bool shifted = std::any_of(held.begin(), held.end(), IsShiftKey) ||
                       std::any_of(inputs.begin(), inputs.end(), IsShiftKey);
  for (const std::string& key : inputs) {
    const std::optional<std::uint8_t> code = KeyPetscii(key, shifted);
    if (!code) continue;
    const std::uint8_t limit = std::min<std::uint8_t>(machine.Read(kKeyBufferSize, 1)[0], 10);
    if (machine.Read(kKeyCount, 1)[0] >= limit && take_keys) take_keys();
    const std::uint8_t count = machine.Read(kKeyCount, 1)[0];
    if (count >= limit) return;  // a full buffer drops the key, as on the C64
    const std::uint8_t next[] = {static_cast<std::uint8_t>(count + 1)};
    machine.Write(kKeyBuffer + count, std::span<const std::uint8_t>(&*code, 1));
    machine.Write(kKeyCount, next);
  }
}

}  // namespace

std::optional<std::uint8_t> KeyPetscii(std::string_view key, bool shifted) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
    const std::uint8_t letter = static_cast<std::uint8_t>(key[0] - 'a');
    return static_cast<std::uint8_t>((shifted ? 0xC1 : 0x41) + letter);
  }
  for (const KeyCode& code : kKeyCodes) {
    if (code.name == key) return shifted ? code.shifted : code.plain;
  }
  return std::nullopt;
}

InputTaps ApplyInputEvents(MachineState& machine, const std::vector<InputEvent>& events,
                           const std::function<void()>& take_keys) {
  InputTaps taps;
  HeldInputs& held = machine.held_inputs;
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::kReleaseAll) {
      held = HeldInputs();
      continue;
    }
    const bool keyboard = event.kind == InputEvent::Kind::kKeyboard;
    std::vector<std::string>& down = keyboard ? held.keys : held.joysticks[event.port - 1];
    switch (event.transition) {
      case InputEvent::Transition::kPress:
        if (keyboard) TypeKeys(machine, down, event.inputs, take_keys);
        PressInputs(down, event.inputs);
        break;
      case InputEvent::Transition::kRelease:
        ReleaseInputs(down, event.inputs);
        break;
      case InputEvent::Transition::kTap:
        if (keyboard) TypeKeys(machine, down, event.inputs, take_keys);
        PressInputs(keyboard ? taps.keys : taps.joysticks[event.port - 1], event.inputs);
        break;
    }
  }
  return taps;
}

}  // namespace kelvo::sim
