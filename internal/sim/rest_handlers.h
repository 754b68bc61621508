#pragma once

// The handlers of the REST routes, by resource. Each gets a call whose parameters have been
// checked against its route's declaration.

#include <optional>
#include <string>
#include <string_view>

#include "internal/sim/device.h"
#include "internal/sim/rest_message.h"
#include "internal/sim/rest_routes.h"

namespace kelvo::sim::rest {

// rest_info.cpp
RestReply Version(Device& device, const RestCall& call);
RestReply Info(Device& device, const RestCall& call);
RestReply StreamStart(Device& device, const RestCall& call);
RestReply StreamStop(Device& device, const RestCall& call);

// Where a stream's `ip` sends it: the host up to the first ':', then the port as a decimal
// number (trailing text passed over; no digits: `default_port`). Nothing for port 0 or one
// past 65535.
struct StreamAddress {
  std::string host;
  int port = 0;
};
std::optional<StreamAddress> ParseStreamAddress(std::string_view ip, int default_port);

// rest_configs.cpp
RestReply ConfigsGet(Device& device, const RestCall& call);
RestReply ConfigsSet(Device& device, const RestCall& call);
RestReply ConfigsBatch(Device& device, const RestCall& call);
RestReply ConfigsFlash(Device& device, const RestCall& call);

// rest_drives.cpp
RestReply DrivesList(Device& device, const RestCall& call);
RestReply DriveMount(Device& device, const RestCall& call);
RestReply DriveRemove(Device& device, const RestCall& call);
RestReply DriveReset(Device& device, const RestCall& call);
RestReply DriveOn(Device& device, const RestCall& call);
RestReply DriveOff(Device& device, const RestCall& call);
RestReply DriveLoadROM(Device& device, const RestCall& call);
RestReply DriveSetMode(Device& device, const RestCall& call);
RestReply DriveUnlink(Device& device, const RestCall& call);

// rest_files.cpp
RestReply FileInfo(Device& device, const RestCall& call);
RestReply CreateD64(Device& device, const RestCall& call);
RestReply CreateD71(Device& device, const RestCall& call);
RestReply CreateD81(Device& device, const RestCall& call);
RestReply CreateDnp(Device& device, const RestCall& call);

// rest_machine.cpp
RestReply MachineAction(Device& device, const RestCall& call);
RestReply WriteMemory(Device& device, const RestCall& call);
RestReply ReadMemory(Device& device, const RestCall& call);
RestReply DebugRegister(Device& device, const RestCall& call);
RestReply MenuScreen(Device& device, const RestCall& call);

// rest_input.cpp
RestReply InputState(Device& device, const RestCall& call);
RestReply InputEvents(Device& device, const RestCall& call);

// rest_runners.cpp
RestReply SidPlay(Device& device, const RestCall& call);
RestReply ModPlay(Device& device, const RestCall& call);
RestReply LoadProgram(Device& device, const RestCall& call);
RestReply RunCartridge(Device& device, const RestCall& call);

// rest_web.cpp
RestReply Help(Device& device, const RestCall& call);
// A file under /Flash/html named by the URL's path, served as it is (no password asked);
// else the bare 404.
RestReply FlashPageOrNotFound(Device& device, std::string_view url_path);

}  // namespace kelvo::sim::rest
