#pragma once

// Every request the program sends to the device's REST service, one row each: verb, route
// and query parameters with the condition under which each is sent. The Client's request
// methods are thin wrappers over these rows; commands whose request needs no method of its
// own issue their row with Client::Call (or use its route with Get and Put).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "internal/api/response.h"
#include "internal/api/transport.h"

namespace kelvo::api {

// When a parameter goes into the query. A parameter whose condition fails is left out of
// the query; it is never sent empty.
enum class When {
  kAlways,
  kNonEmpty,  // text that is not empty
  kPositive,  // integer greater than 0
};

struct Param {
  std::string_view key;
  When when = When::kAlways;
};

// One request. A route holding "%s" is addressed: the drive, device path or stream name
// is put there, escaped. Parameters are listed in the order the values are passed.
struct Endpoint {
  Verb verb = Verb::kGet;
  std::string_view route;
  std::array<Param, 3> params{};  // unused slots have an empty key
  bool upload = false;            // POST with a local file as the body
};

// The value of one parameter: text as typed, or an integer sent in plain decimal.
using ParamValue = std::variant<std::string_view, std::int64_t>;

namespace endpoints {

inline constexpr Endpoint kDrivesList{Verb::kGet, "/v1/drives"};
inline constexpr Endpoint kDrivesMount{
    Verb::kPut,
    "/v1/drives/%s:mount",
    {{{"image"}, {"type", When::kNonEmpty}, {"mode", When::kNonEmpty}}}};
inline constexpr Endpoint kDrivesMountUpload{
    Verb::kPost,
    "/v1/drives/%s:mount",
    {{{"type", When::kNonEmpty}, {"mode", When::kNonEmpty}}},
    true};
inline constexpr Endpoint kDrivesRemove{Verb::kPut, "/v1/drives/%s:remove"};
inline constexpr Endpoint kDrivesReset{Verb::kPut, "/v1/drives/%s:reset"};
inline constexpr Endpoint kDrivesOn{Verb::kPut, "/v1/drives/%s:on"};
inline constexpr Endpoint kDrivesOff{Verb::kPut, "/v1/drives/%s:off"};
inline constexpr Endpoint kDrivesLoadROM{Verb::kPut, "/v1/drives/%s:load_rom", {{{"file"}}}};
inline constexpr Endpoint kDrivesLoadROMUpload{Verb::kPost, "/v1/drives/%s:load_rom", {}, true};
inline constexpr Endpoint kDrivesSetMode{Verb::kPut, "/v1/drives/%s:set_mode", {{{"mode"}}}};

inline constexpr Endpoint kFilesInfo{Verb::kGet, "/v1/files/%s:info"};
inline constexpr Endpoint kFilesCreateD64{
    Verb::kPut,
    "/v1/files/%s:create_d64",
    {{{"tracks", When::kPositive}, {"diskname", When::kNonEmpty}}}};
inline constexpr Endpoint kFilesCreateD71{
    Verb::kPut, "/v1/files/%s:create_d71", {{{"diskname", When::kNonEmpty}}}};
inline constexpr Endpoint kFilesCreateD81{
    Verb::kPut, "/v1/files/%s:create_d81", {{{"diskname", When::kNonEmpty}}}};
inline constexpr Endpoint kFilesCreateDNP{
    Verb::kPut, "/v1/files/%s:create_dnp", {{{"tracks"}, {"diskname", When::kNonEmpty}}}};

inline constexpr Endpoint kMachineReset{Verb::kPut, "/v1/machine:reset"};
inline constexpr Endpoint kMachineReboot{Verb::kPut, "/v1/machine:reboot"};
inline constexpr Endpoint kMachinePause{Verb::kPut, "/v1/machine:pause"};
inline constexpr Endpoint kMachineResume{Verb::kPut, "/v1/machine:resume"};
inline constexpr Endpoint kMachinePoweroff{Verb::kPut, "/v1/machine:poweroff"};
inline constexpr Endpoint kMachineMenuButton{Verb::kPut, "/v1/machine:menu_button"};
inline constexpr Endpoint kMachineWriteMem{
    Verb::kPut, "/v1/machine:writemem", {{{"address"}, {"data"}}}};
inline constexpr Endpoint kMachineWriteMemFile{
    Verb::kPost, "/v1/machine:writemem", {{{"address"}}}, true};
inline constexpr Endpoint kMachineReadMem{
    Verb::kGet, "/v1/machine:readmem", {{{"address"}, {"length", When::kPositive}}}};
// Key and joystick events, a JSON body (firmware 3.15 on Ultimate 64 class hardware).
inline constexpr Endpoint kMachineInput{Verb::kPost, "/v1/machine:input"};
// The firmware's own menu as 1000 screen codes and 1000 colours, while it is shown (3.15).
inline constexpr Endpoint kMachineMenuScreen{Verb::kGet, "/v1/machine:menu_screen"};
inline constexpr Endpoint kMachineDebugReg{Verb::kGet, "/v1/machine:debugreg"};
inline constexpr Endpoint kMachineDebugRegSet{Verb::kPut, "/v1/machine:debugreg", {{{"value"}}}};

inline constexpr Endpoint kSIDPlay{
    Verb::kPut, "/v1/runners:sidplay", {{{"file"}, {"songnr", When::kPositive}}}};
inline constexpr Endpoint kSIDPlayUpload{
    Verb::kPost, "/v1/runners:sidplay", {{{"songnr", When::kPositive}}}, true};
inline constexpr Endpoint kModPlay{Verb::kPut, "/v1/runners:modplay", {{{"file"}}}};
inline constexpr Endpoint kModPlayUpload{Verb::kPost, "/v1/runners:modplay", {}, true};
inline constexpr Endpoint kLoadPRG{Verb::kPut, "/v1/runners:load_prg", {{{"file"}}}};
inline constexpr Endpoint kLoadPRGUpload{Verb::kPost, "/v1/runners:load_prg", {}, true};
inline constexpr Endpoint kRunPRG{Verb::kPut, "/v1/runners:run_prg", {{{"file"}}}};
inline constexpr Endpoint kRunPRGUpload{Verb::kPost, "/v1/runners:run_prg", {}, true};
inline constexpr Endpoint kRunCRT{Verb::kPut, "/v1/runners:run_crt", {{{"file"}}}};
inline constexpr Endpoint kRunCRTUpload{Verb::kPost, "/v1/runners:run_crt", {}, true};

inline constexpr Endpoint kStreamsStart{Verb::kPut, "/v1/streams/%s:start", {{{"ip"}}}};
inline constexpr Endpoint kStreamsStop{Verb::kPut, "/v1/streams/%s:stop"};

// The device's settings. The addressed part is "<category>" or "<category>/<item>", each
// element escaped on its own (SettingsPath), so that a name holding "/" stays one element.
inline constexpr Endpoint kConfigsList{Verb::kGet, "/v1/configs"};
inline constexpr Endpoint kConfigsShow{Verb::kGet, "/v1/configs/%s"};
inline constexpr Endpoint kConfigsSet{Verb::kPut, "/v1/configs/%s", {{{"value"}}}};
inline constexpr Endpoint kConfigsBatch{Verb::kPost, "/v1/configs"};
inline constexpr Endpoint kConfigsSave{Verb::kPut, "/v1/configs:save_to_flash"};
inline constexpr Endpoint kConfigsLoad{Verb::kPut, "/v1/configs:load_from_flash"};
inline constexpr Endpoint kConfigsReset{Verb::kPut, "/v1/configs:reset_to_default"};

inline constexpr Endpoint kVersion{Verb::kGet, "/v1/version"};
inline constexpr Endpoint kInfo{Verb::kGet, "/v1/info"};

}  // namespace endpoints

// `text` with every byte but letters, digits, "-._~", "/" and the "*" wildcard written as
// "%XX". The device decodes each path segment (a "+" to a space), so this is what makes it
// see the name exactly as typed: "#" and "?" no longer end the path, ":" no longer starts
// the command, "%" and "+" stay themselves.
std::string EscapePathPart(std::string_view text);

// The route of `row` with `addressed` put in place of "%s", escaped by EscapePathPart; no
// trimming, no change of case.
std::string BuildRoute(const Endpoint& row, std::string_view addressed);

// The route of a settings row for a category and, when not empty, one of its items: each
// name escaped as one path element ("/" too, as in "Bus Sharing - I/O1"). The device
// decodes an element before matching it, so "*" and "?" are wildcards however they are sent.
std::string SettingsRoute(const Endpoint& row, std::string_view category,
                          std::string_view item = {});

// The query of `row`: one value per parameter, in the row's order; a conditional parameter
// whose condition fails is left out. Integers become plain decimal ("35", "-1").
Query BuildQuery(const Endpoint& row, std::initializer_list<ParamValue> values);

}  // namespace kelvo::api
