#pragma once

// The body of POST /v1/machine:input: a batch of keyboard and joystick events, checked as
// the device checks it before any of them is applied. A refusal is the device's 400 text.

#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::sim {

struct InputEvent {
  enum class Kind { kKeyboard, kJoystick, kReleaseAll };
  enum class Transition { kPress, kRelease, kTap };
  Kind kind = Kind::kReleaseAll;
  Transition transition = Transition::kTap;
  int port = 0;                     // 1 or 2 for a joystick event
  std::vector<std::string> inputs;  // key or joystick names, each once
};

// The most a batch may hold, in bytes of JSON.
inline constexpr std::size_t kMaxInputBody = 4096;

// Parses and checks `body` (JSON, at most kMaxInputBody bytes, not empty). Fails with the
// first fault found, worded as the device words it ("events[2]: `port` must be 1 or 2.").
Result<std::vector<InputEvent>> ParseInputEvents(std::string_view body);

// The names of the C64's keys as the device spells them, in the order of its keyboard
// matrix; and of a joystick's directions and buttons.
const std::vector<std::string_view>& KeyboardInputNames();
const std::vector<std::string_view>& JoystickInputNames();

}  // namespace kelvo::sim
