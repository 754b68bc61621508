/*
 * Turns the body of an input request into a list of InputEvents, checking it in a fixed order and
 * stopping at the first fault. The body goes through ParseInputJSON, then the root checks (an
 * object, only "events", 1 to 64 entries), then CheckInputEvent for each event (kind, unknown
 * fields, transition, port), then CheckInputs (count, names, duplicates, the restore rule). A
 * fault inside an event gets the "events[i]: " prefix. Any name taken from the request goes
 * through EchoedName before it appears in a message.
 */
#include "internal/sim/input_events.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/cbm/keys.h"

namespace kelvo::sim {
namespace {

using JSON = nlohmann::json;

// A name the client sent, as the device echoes it: at most 28 characters, then "...".
// A name as an error message repeats it: cut short, and control characters (a "\n" escaped in
// the request) shown as '?' so that the message stays one line.
std::string EchoedName(std::string_view name) {
  // A name of 28 characters is echoed whole; one of 30 becomes its first 28 plus "...". Only the
  // kept part is scanned for control characters.
  constexpr std::size_t kEchoed = 28;
  std::string echoed(name.substr(0, kEchoed));
  for (char& c : echoed) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name.size() <= kEchoed ? echoed : echoed + "...";
}

// A linear search; the name tables are short.
bool IsInputName(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The device's parser numbers its failures: -3 for a text that ends too soon, -2 for a
// character it cannot take. A number too large for a double is taken as the latter.
Result<JSON> ParseInputJSON(std::string_view body) {
  // -2 stays unless the parser reports a byte position past the end of the body, which means the
  // text ran out. A library exception other than parse_error also leaves -2.
  int code = -2;
  try {
    return JSON::parse(body);
  } catch (const JSON::parse_error& error) {
    if (error.byte > body.size()) code = -3;
  } catch (const JSON::exception&) {
  }
  return Fail(fmt::format("JSON could not be parsed. Error: {}", code));
}

// Whether `object` has keys other than `allowed`; the first such key.
std::optional<std::string> UnknownField(const JSON& object,
                                        std::initializer_list<std::string_view> allowed) {
  // nlohmann::json keeps object keys sorted by default, so the key reported is the first in that
  // order: with unknown "zeta" and "alpha", it reports "alpha".
  for (const auto& item : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) return item.key();
  }
  return std::nullopt;
}

// A string field that the event must have: its value, or the device's text.
Result<std::string> RequiredString(const JSON& event, std::string_view field) {
  // A missing field and a field of the wrong type get different messages.
  auto it = event.find(field);
  if (it == event.end()) return Fail(fmt::format("`{}` is required.", field));
  if (!it->is_string()) return Fail(fmt::format("`{}` must be a string.", field));
  return it->get<std::string>();
}

// `out.kind` and `out.transition` must be set before this call; the limit and name table depend on
// kind, and the restore rule depends on transition. `out.inputs` starts empty, so the duplicate
// check sees only earlier entries of this event.
Status CheckInputs(const JSON& event, InputEvent& out) {
  const bool keyboard = out.kind == InputEvent::Kind::kKeyboard;
  auto it = event.find("inputs");
  if (it == event.end()) return Fail("`inputs` is required.");
  if (!it->is_array()) return Fail("`inputs` must be an array.");
  // Keyboard events may hold 1 to 8 names and joystick events 1 to 7, as many as the joystick
  // table lists.
  const std::size_t most = keyboard ? 8 : 7;
  if (it->empty() || it->size() > most) {
    return Fail(fmt::format("`inputs` must contain 1..{} entries.", most));
  }
  const auto& names = keyboard ? KeyboardInputNames() : JoystickInputNames();
  for (const JSON& input : *it) {
    if (!input.is_string()) {
      return Fail(keyboard ? "Keyboard inputs must be strings."
                           : "Joystick inputs must be strings.");
    }
    const std::string name = input.get<std::string>();
    if (!IsInputName(names, name)) {
      return Fail(fmt::format("`{}` is not a valid {} input.", EchoedName(name),
                              keyboard ? "keyboard" : "joystick"));
    }
    if (std::find(out.inputs.begin(), out.inputs.end(), name) != out.inputs.end()) {
      return Fail(fmt::format("`{}` appears more than once in `inputs`.", EchoedName(name)));
    }
    out.inputs.push_back(name);
  }
  // The restore rule is checked only after every name has passed. So ["restore", "nope"] reports
  // the bad name, while ["restore", "a"] with a valid "a" reports the restore rule.
  const bool restore =
      std::find(out.inputs.begin(), out.inputs.end(), "restore") != out.inputs.end();
  if (restore && (out.inputs.size() > 1 || out.transition != InputEvent::Transition::kTap)) {
    return Fail("`restore` must appear alone in `inputs` and only with transition `tap`.");
  }
  return {};
}

// Unknown fields are found before required ones are missing: {"kind":"keyboard","foo":1} reports
// `foo`, not the missing transition. A release_all event leaves `out` at its defaults.
Result<InputEvent> CheckInputEvent(const JSON& event) {
  if (!event.is_object()) return Fail("Each event must be an object.");
  Result<std::string> kind = RequiredString(event, "kind");
  if (!kind) return tl::unexpected(kind.error());
  InputEvent out;
  std::optional<std::string> unknown;
  if (*kind == "release_all") {
    unknown = UnknownField(event, {"kind"});
  } else if (*kind == "keyboard") {
    out.kind = InputEvent::Kind::kKeyboard;
    unknown = UnknownField(event, {"kind", "transition", "inputs"});
  } else if (*kind == "joystick") {
    out.kind = InputEvent::Kind::kJoystick;
    unknown = UnknownField(event, {"kind", "transition", "inputs", "port"});
  } else {
    return Fail("`kind` must be one of `keyboard`, `joystick`, or `release_all`.");
  }
  if (unknown) return Fail(fmt::format("Unknown field `{}`.", EchoedName(*unknown)));
  if (out.kind == InputEvent::Kind::kReleaseAll) return out;

  Result<std::string> transition = RequiredString(event, "transition");
  if (!transition) return tl::unexpected(transition.error());
  if (*transition == "press") {
    out.transition = InputEvent::Transition::kPress;
  } else if (*transition == "release") {
    out.transition = InputEvent::Transition::kRelease;
  } else if (*transition != "tap") {
    return Fail("`transition` must be one of `press`, `release`, or `tap`.");
  }
  if (out.kind == InputEvent::Kind::kJoystick) {
    auto port = event.find("port");
    if (port == event.end()) return Fail("`port` is required.");
    // is_number_integer rejects 1.0 and "1", so only an integer 1 or 2 reaches get<int>.
    if (!port->is_number_integer()) return Fail("`port` must be an integer.");
    if (*port != 1 && *port != 2) return Fail("`port` must be 1 or 2.");
    out.port = port->get<int>();
  }
  if (Status inputs = CheckInputs(event, out); !inputs) return tl::unexpected(inputs.error());
  return out;
}

}  // namespace

// The body's size limit is not checked here. At the root, an unknown field is reported before a
// missing `events`.
Result<std::vector<InputEvent>> ParseInputEvents(std::string_view body) {
  Result<JSON> root = ParseInputJSON(body);
  if (!root) return tl::unexpected(root.error());
  if (!root->is_object()) return Fail("Root must be an object.");
  if (std::optional<std::string> unknown = UnknownField(*root, {"events"})) {
    return Fail(fmt::format("Unknown field `{}`.", EchoedName(*unknown)));
  }
  auto events = root->find("events");
  if (events == root->end()) return Fail("`events` is required.");
  if (!events->is_array()) return Fail("`events` must be an array.");
  constexpr std::size_t kMostEvents = 64;
  if (events->empty() || events->size() > kMostEvents) {
    return Fail("`events` must contain 1..64 entries.");
  }
  std::vector<InputEvent> parsed;
  for (std::size_t i = 0; i < events->size(); ++i) {
    Result<InputEvent> event = CheckInputEvent((*events)[i]);
    // The index counts from 0, for example "events[0]: `kind` is required."
    if (!event) return Fail(fmt::format("events[{}]: {}", i, event.error()));
    parsed.push_back(std::move(*event));
  }
  return parsed;
}

const std::vector<std::string_view>& KeyboardInputNames() { return cbm::KeyboardInputNames(); }

// The function-local static is built once, on the first call.
const std::vector<std::string_view>& JoystickInputNames() {
  static const std::vector<std::string_view> kNames = {"up",   "down",  "left", "right",
                                                       "fire", "fire2", "fire3"};
  return kNames;
}

}  // namespace kelvo::sim
