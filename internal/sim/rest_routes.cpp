/*
 * Maps each REST request to one row of a constant route table and runs that row's handler on the
 * device. Dispatch calls Route and then FinishReply, so each reply it returns is finished for the
 * device's firmware, a not-found one included. Route cuts the target at '?', splits the path into
 * resource, addressed element and action, and takes the first row whose verb, resource and action
 * match and whose firmware and hardware gates allow it. Anything else goes to FlashPageOrNotFound.
 * Only then, under the device mutex, does it check the password, decode any body, check the query
 * against the row's declared parameters and call the handler.
 */
#include "internal/sim/rest_routes.h"

#include <vector>

#include <fmt/format.h>

#include "internal/sim/ready_prompt.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/text.h"

namespace kelvo::sim {
namespace {

// Shorthands for the table below; being constexpr, they let kRoutes be built at compile time.
constexpr ParamSpec Required(std::string_view name) { return {name, true}; }
constexpr ParamSpec Optional(std::string_view name) { return {name, false}; }

// Route searches this table top to bottom and matches on verb, resource and action only. The
// addressed element is never matched, so PUT drives mount serves /v1/drives/a:mount for any drive,
// and the handler reads call.addressed. Handlers shared by several actions (ConfigsFlash,
// MachineAction, LoadProgram) tell them apart by call.command. When present, the two trailing
// flags are new_in_315 and then u64_only. So menu_screen and input are gated on firmware, while
// debugreg and the streams are gated on hardware.
constexpr RestRoute kRoutes[] = {
    {"GET", "version", "none", {}, false, rest::Version},
    {"GET", "info", "none", {}, false, rest::Info},

    {"GET", "configs", "none", {}, false, rest::ConfigsGet},
    {"PUT", "configs", "none", {Required("value")}, false, rest::ConfigsSet},
    {"POST", "configs", "none", {}, true, rest::ConfigsBatch},
    {"PUT", "configs", "save_to_flash", {}, false, rest::ConfigsFlash},
    {"PUT", "configs", "load_from_flash", {}, false, rest::ConfigsFlash},
    {"PUT", "configs", "reset_to_default", {}, false, rest::ConfigsFlash},

    {"GET", "drives", "none", {}, false, rest::DrivesList},
    {"PUT",
     "drives",
     "mount",
     {Required("image"), Optional("type"), Optional("mode")},
     false,
     rest::DriveMount},
    {"POST", "drives", "mount", {Optional("type"), Optional("mode")}, true, rest::DriveMount},
    {"PUT", "drives", "remove", {}, false, rest::DriveRemove},
    {"PUT", "drives", "reset", {}, false, rest::DriveReset},
    {"PUT", "drives", "on", {}, false, rest::DriveOn},
    {"PUT", "drives", "off", {}, false, rest::DriveOff},
    {"PUT", "drives", "load_rom", {Required("file")}, false, rest::DriveLoadROM},
    {"POST", "drives", "load_rom", {}, true, rest::DriveLoadROM},
    {"PUT", "drives", "set_mode", {Required("mode")}, false, rest::DriveSetMode},
    {"PUT", "drives", "unlink", {}, false, rest::DriveUnlink},

    {"GET", "files", "info", {}, false, rest::FileInfo},
    {"PUT",
     "files",
     "create_d64",
     {Optional("tracks"), Optional("diskname")},
     false,
     rest::CreateD64},
    {"PUT", "files", "create_d71", {Optional("diskname")}, false, rest::CreateD71},
    {"PUT", "files", "create_d81", {Optional("diskname")}, false, rest::CreateD81},
    {"PUT",
     "files",
     "create_dnp",
     {Required("tracks"), Optional("diskname")},
     false,
     rest::CreateDnp},

    {"PUT", "machine", "reset", {}, false, rest::MachineAction},
    {"PUT", "machine", "reboot", {}, false, rest::MachineAction},
    {"PUT", "machine", "pause", {}, false, rest::MachineAction},
    {"PUT", "machine", "resume", {}, false, rest::MachineAction},
    {"PUT", "machine", "poweroff", {}, false, rest::MachineAction},
    {"PUT", "machine", "menu_button", {}, false, rest::MachineAction},
    {"PUT",
     "machine",
     "writemem",
     {Required("address"), Required("data")},
     false,
     rest::WriteMemory},
    {"POST", "machine", "writemem", {Required("address")}, true, rest::WriteMemory},
    {"GET",
     "machine",
     "readmem",
     {Required("address"), Optional("length")},
     false,
     rest::ReadMemory},
    {"GET", "machine", "debugreg", {}, false, rest::DebugRegister, false, true},
    {"PUT", "machine", "debugreg", {Required("value")}, false, rest::DebugRegister, false, true},
    {"GET", "machine", "menu_screen", {}, false, rest::MenuScreen, true},
    {"GET", "machine", "input", {}, false, rest::InputState, true},
    {"POST", "machine", "input", {}, true, rest::InputEvents, true},

    {"PUT", "runners", "sidplay", {Required("file"), Optional("songnr")}, false, rest::SidPlay},
    {"POST", "runners", "sidplay", {Optional("songnr")}, true, rest::SidPlay},
    {"PUT", "runners", "modplay", {Required("file")}, false, rest::ModPlay},
    {"POST", "runners", "modplay", {}, true, rest::ModPlay},
    {"PUT", "runners", "load_prg", {Required("file")}, false, rest::LoadProgram},
    {"POST", "runners", "load_prg", {}, true, rest::LoadProgram},
    {"PUT", "runners", "run_prg", {Required("file")}, false, rest::LoadProgram},
    {"POST", "runners", "run_prg", {}, true, rest::LoadProgram},
    {"PUT", "runners", "run_crt", {Required("file")}, false, rest::RunCartridge},
    {"POST", "runners", "run_crt", {}, true, rest::RunCartridge},

    {"PUT", "streams", "start", {Required("ip")}, false, rest::StreamStart, false, true},
    {"PUT", "streams", "stop", {}, false, rest::StreamStop, false, true},

    {"GET", "help", "none", {Required("command")}, false, rest::Help},
};

// "/v1/<resource>[/<addressed>][:<command>]", split; nothing for a path outside /v1/.
struct RoutePath {
  std::string_view resource;
  std::string_view addressed;
  // Defaults to "none" so that a path without a colon matches the rows that have no action.
  std::string_view command = "none";
};

// Worked example: "/v1/drives/a:mount" gives resource "drives", command "mount" and addressed "a".
// "/v1/version" returns at the first npos check, with addressed empty and command "none". Nothing
// is decoded here, so "/v1/configs/data%20streams/x" keeps "data%20streams/x" as its addressed
// part. "/v1/drives:" yields an empty command, which matches no row.
std::optional<RoutePath> SplitPath(std::string_view path) {
  constexpr std::string_view kPrefix = "/v1/";
  // substr clamps to the path's length, so a target shorter than the prefix, such as "/v1",
  // compares unequal instead of throwing.
  if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  RoutePath parts;
  const std::size_t end = path.find_first_of("/:");
  parts.resource = path.substr(0, end);
  if (end == std::string_view::npos) return parts;
  std::string_view rest = path.substr(end);
  // The action follows the first colon: a path that holds one names no route.
  if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    parts.command = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
  }
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  parts.addressed = rest;
  return parts;
}

// The query's keys and values, URL-decoded, in the order sent (a later repeat wins).
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty items from "&&" or a trailing '&' are skipped. An item without '=' keeps its key with
    // an empty value, so "?ip" and "?ip=" arrive alike.
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    std::string key = PercentDecode(item.substr(0, equals), true);
    std::string value = equals == std::string_view::npos
                            ? std::string()
                            : PercentDecode(item.substr(equals + 1), true);
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

// Unused ParamSpec slots have an empty name. The empty check stops a query item with an empty key,
// such as "?=5", from matching one, so it is reported as undeclared instead.
bool Declares(const RestRoute& route, std::string_view key) {
  for (const ParamSpec& param : route.params) {
    if (!param.name.empty() && param.name == key) return true;
  }
  return false;
}

}  // namespace

// The map's transparent comparator lets a string_view be looked up without building a string. The
// view returned points into this call's map and lives only as long as it.
std::optional<std::string_view> RestCall::Param(std::string_view name) const {
  auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::span<const RestRoute> RestRoutes() { return kRoutes; }

namespace {

RestReply Route(Device& device, const RestRequest& request) {
  const std::string_view target = request.target;
  const std::size_t mark = target.find('?');
  const std::optional<RoutePath> path = SplitPath(target.substr(0, mark));
  // Only the path, without its query, is passed on for the not-found or flash-page reply.
  if (!path) return rest::FlashPageOrNotFound(device, target.substr(0, mark));
  const RestRoute* route = nullptr;
  // A gated row that this device's firmware or hardware lacks is skipped, so its path answers just
  // as an unknown one does.
  for (const RestRoute& candidate : kRoutes) {
    if (candidate.method == request.method && candidate.resource == path->resource &&
        candidate.command == path->command &&
        (!candidate.new_in_315 || device.options.firmware.AtLeast315()) &&
        (!candidate.u64_only || device.options.hardware.u64_class)) {
      route = &candidate;
      break;
    }
  }
  if (route == nullptr) return rest::FlashPageOrNotFound(device, target.substr(0, mark));

  // Held from here until the handler returns, so the password check, body decoding and handler all
  // run under it.
  std::lock_guard lock(device.mutex);
  // A real machine takes typed keys within a frame, long before a client can ask again.
  // Letting it take them as the next request arrives gives every request the machine as
  // it would be by then, and the same answers on every run: a readmem of the count after
  // a writemem of the buffer sees it emptied, whatever the timing. Key taps are played by
  // the clock, as the device plays them after its reply.
  CatchUpWithKeys(device);
  // Checked after routing, so an unknown path gets its not-found reply without a password. An
  // empty configured password turns the check off; otherwise a missing header (nullopt) or any
  // other value gets 403.
  if (!device.options.password.empty() &&
      request.Header("X-Password") != std::optional<std::string_view>(device.options.password)) {
    return JSONReply(403, nlohmann::ordered_json::object(), {"Forbidden."});
  }

  RestCall call;
  call.command = route->command;
  // The element is decoded whole here, with the flag false. addressed_raw keeps it as sent, for
  // handlers that must split it before decoding.
  call.addressed = PercentDecode(path->addressed, false);
  call.addressed_raw = path->addressed;
  // Lives on this frame until the handler returns, so call.upload is valid only during the handler
  // call.
  Upload upload;
  // The body is checked before the query, so a POST with no body and a bad parameter gets only the
  // 412.
  if (route->takes_body) {
    if (!request.body) {
      return JSONReply(412, nlohmann::ordered_json::object(), {"Expected Body, but got none."});
    }
    Result<Upload> decoded =
        DecodeUpload(request.Header("Content-Type").value_or(""), *request.body);
    if (!decoded)
      return JSONReply(400, nlohmann::ordered_json::object(), {"Upload of file failed."});
    upload = std::move(*decoded);
    call.upload = &upload;
    call.content_type = request.Header("Content-Type").value_or("");
  }

  // Every unknown and every missing parameter is gathered into one 400 instead of stopping at the
  // first. PUT /v1/runners:run_prg?fil=x gives two errors: run_prg does not have parameter fil,
  // and it requires parameter file.
  std::vector<std::string> errors;
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  for (auto& [key, value] : SplitQuery(query)) {
    if (!Declares(*route, key)) {
      errors.push_back(fmt::format("Function {} does not have parameter {}", route->command, key));
      continue;
    }
    call.params[key] = std::move(value);
  }
  for (const ParamSpec& param : route->params) {
    if (param.required && !call.params.contains(param.name)) {
      errors.push_back(
          fmt::format("Function {} requires parameter {}", route->command, param.name));
    }
  }
  if (!errors.empty()) return JSONReply(400, nlohmann::ordered_json::object(), errors);
  // Handlers may rely on every required parameter being present; the runners dereference
  // call.Param("file") unchecked on a PUT.
  return route->handler(device, call);
}

}  // namespace

// FinishReply runs on whatever Route returns, the 403, 400 and not-found replies included.
RestReply Dispatch(Device& device, const RestRequest& request) {
  RestReply reply = Route(device, request);
  FinishReply(reply, device.options.firmware);
  return reply;
}

}  // namespace kelvo::sim
