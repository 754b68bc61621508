// kelvo-sim's reading of a POST machine:input body and its effect on the machine.
//
// Input: the body's bytes (JSON, or anything).
// An accepted batch holds 1 to 64 events whose inputs are known names, each once, within
// the per-kind limits, on port 1 or 2 for joysticks; a refusal is one non-empty line. Applied
// to a machine, the keyboard buffer never holds more than 10 keys and only known inputs are
// held.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "internal/sim/input_events.h"
#include "internal/sim/machine_input.h"
#include "internal/sim/machine_state.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "input_events_fuzz: %s\n", what);
  std::abort();
}

bool AllKnown(const std::vector<std::string>& names, const std::vector<std::string_view>& known) {
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::find(known.begin(), known.end(), name) != known.end();
  });
}

void CheckEvent(const kelvo::sim::InputEvent& event) {
  using Kind = kelvo::sim::InputEvent::Kind;
  if (event.kind == Kind::kReleaseAll) {
    Check(event.inputs.empty(), "release_all with inputs");
    return;
  }
  const bool keyboard = event.kind == Kind::kKeyboard;
  Check(!event.inputs.empty() && event.inputs.size() <= (keyboard ? 8u : 7u),
        "an input count outside the limits");
  Check(AllKnown(event.inputs,
                 keyboard ? kelvo::sim::KeyboardInputNames() : kelvo::sim::JoystickInputNames()),
        "an unknown input accepted");
  for (std::size_t i = 0; i < event.inputs.size(); ++i) {
    Check(std::count(event.inputs.begin(), event.inputs.end(), event.inputs[i]) == 1,
          "an input accepted twice");
  }
  Check(keyboard || event.port == 1 || event.port == 2, "a joystick port other than 1 or 2");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  kelvo::Result<std::vector<kelvo::sim::InputEvent>> events = kelvo::sim::ParseInputEvents(body);
  if (!events) {
    Check(!events.error().empty(), "an empty refusal");
    Check(events.error().find('\n') == std::string::npos, "a refusal of several lines");
    return 0;
  }
  Check(!events->empty() && events->size() <= 64, "an event count outside 1..64");
  for (const kelvo::sim::InputEvent& event : *events) CheckEvent(event);

  kelvo::sim::MachineState machine;
  const auto start = kelvo::sim::InputClock::time_point();
  kelvo::sim::ApplyInputEvents(machine, *events, start);
  // Every tap played, in one go and with no program taking the keys.
  kelvo::sim::PlayDueTaps(machine, start + std::chrono::hours(1), {});
  Check(machine.tap_queue.empty(), "taps left over after their time");
  Check(machine.Read(0x00C6, 1)[0] <= 10, "more than 10 keys waiting");
  Check(AllKnown(machine.held_inputs.keys, kelvo::sim::KeyboardInputNames()),
        "an unknown key held");
  for (const auto& port : machine.held_inputs.joysticks) {
    Check(AllKnown(port, kelvo::sim::JoystickInputNames()), "an unknown direction held");
  }
  return 0;
}
