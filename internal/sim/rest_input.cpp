// GET and POST /v1/machine:input: what the keyboard and joysticks hold, and batches of key
// and joystick events injected into the machine.

#include "internal/sim/input_events.h"
#include "internal/sim/machine_input.h"
#include "internal/sim/ready_prompt.h"
#include "internal/sim/rest_handlers.h"

namespace kelvo::sim::rest {
namespace {

using OrderedJSON = nlohmann::ordered_json;

constexpr std::string_view kNotU64 =
    "Keyboard and joystick injection require Ultimate 64-class hardware.";

OrderedJSON InputNameList(const std::vector<std::string>& names) {
  OrderedJSON list = OrderedJSON::array();
  for (const std::string& name : names) list.push_back(name);
  return list;
}

// The snapshot of GET; with `taps`, a batch's reply, each part listing what it tapped.
OrderedJSON InputSnapshot(const HeldInputs& held, const InputTaps* taps) {
  OrderedJSON keyboard = {{"inputs", InputNameList(held.keys)}};
  if (taps != nullptr) keyboard["taps"] = InputNameList(taps->keys);
  OrderedJSON joysticks = OrderedJSON::array();
  for (int port = 1; port <= 2; ++port) {
    OrderedJSON joystick = {{"port", port}, {"inputs", InputNameList(held.joysticks[port - 1])}};
    if (taps != nullptr) joystick["taps"] = InputNameList(taps->joysticks[port - 1]);
    joysticks.push_back(std::move(joystick));
  }
  OrderedJSON data;
  data["keyboard"] = std::move(keyboard);
  data["joysticks"] = std::move(joysticks);
  return data;
}

}  // namespace

RestReply InputState(Device& device, const RestCall&) {
  if (!device.options.hardware.u64_class) return ErrorReply({501, std::string(kNotU64)});
  return JSONReply(200, InputSnapshot(device.machine.held_inputs, nullptr));
}

RestReply InputEvents(Device& device, const RestCall& call) {
  if (!device.options.hardware.u64_class) return ErrorReply({501, std::string(kNotU64)});
  // Exactly this type: a "; charset=" after it is refused too.
  if (call.content_type != "application/json") {
    return ErrorReply({400, "Content type should be 'application/json'."});
  }
  const std::string& body = call.upload->bytes;
  if (body.empty()) return ErrorReply({400, "Request body is required."});
  if (body.size() > kMaxInputBody) return ErrorReply({400, "JSON body is too large."});
  Result<std::vector<InputEvent>> events = ParseInputEvents(body);
  if (!events) return ErrorReply({400, events.error()});
  const InputTaps taps =
      ApplyInputEvents(device.machine, *events, [&device] { TakeTypedKeys(device); });
  return JSONReply(200, InputSnapshot(device.machine.held_inputs, &taps));
}

}  // namespace kelvo::sim::rest
