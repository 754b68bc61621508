// GET and POST /v1/machine:input: what the keyboard and joysticks hold, and batches of key
// and joystick events injected into the machine.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "internal/sim/input_events.h"
#include "internal/sim/machine_input.h"
#include "internal/sim/ready_prompt.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/text.h"

namespace kelvo::sim::rest {
namespace {

using OrderedJSON = nlohmann::ordered_json;

constexpr std::string_view kNotU64 =
    "Keyboard and joystick injection require Ultimate 64-class hardware.";

OrderedJSON InputNameList(const std::vector<std::string>& names,
                          const std::vector<std::string_view>& table) {
  OrderedJSON list = OrderedJSON::array();
  for (const std::string& name : InTableOrder(names, table)) list.push_back(name);
  return list;
}

// What the keyboard and joysticks hold; a batch's reply also lists what it tapped (and the
// keys of earlier taps still playing). Names come in the order of the device's tables.
OrderedJSON InputSnapshot(const Device& device, const std::vector<std::string>& keys,
                          const std::array<std::vector<std::string>, 2>& joystick_taps) {
  OrderedJSON joysticks = OrderedJSON::array();
  for (int port = 1; port <= 2; ++port) {
    std::vector<std::string> inputs = device.machine.held_inputs.joysticks[port - 1];
    for (const std::string& tapped : joystick_taps[port - 1]) {
      if (std::find(inputs.begin(), inputs.end(), tapped) == inputs.end()) {
        inputs.push_back(tapped);
      }
    }
    joysticks.push_back({{"port", port}, {"inputs", InputNameList(inputs, JoystickInputNames())}});
  }
  OrderedJSON data;
  data["keyboard"] = {{"inputs", InputNameList(keys, KeyboardInputNames())}};
  data["joysticks"] = std::move(joysticks);
  return data;
}

}  // namespace

RestReply InputState(Device& device, const RestCall&) {
  if (!device.options.hardware.u64_class) return ErrorReply({501, std::string(kNotU64)});
  return JSONReply(200, InputSnapshot(device, device.machine.held_inputs.keys, {}));
}

RestReply InputEvents(Device& device, const RestCall& call) {
  if (!device.options.hardware.u64_class) return ErrorReply({501, std::string(kNotU64)});
  // This type in any case, with nothing after it: a "; charset=" is refused.
  if (!EqualsIgnoringAsciiCase(call.content_type, "application/json")) {
    return ErrorReply({400, "Content type should be 'application/json'."});
  }
  const std::string& body = call.upload->bytes;
  if (body.empty()) return ErrorReply({400, "Request body is required."});
  if (body.size() > kMaxInputBody) return ErrorReply({400, "JSON body is too large."});
  Result<std::vector<InputEvent>> events = ParseInputEvents(body);
  if (!events) return ErrorReply({400, events.error()});
  // The taps play after the reply, in real time: a client that reads the keyboard buffer
  // at once finds it as it was.
  const InputClock::time_point now = device.Now();
  const std::array<std::vector<std::string>, 2> joystick_taps =
      ApplyInputEvents(device.machine, *events, now);
  TakeTypedKeys(device);  // a pressed key is taken at once
  return JSONReply(200, InputSnapshot(device, ListedKeys(device.machine, now), joystick_taps));
}

}  // namespace kelvo::sim::rest
