#pragma once

// The device addresses its drives by name in routes ("a", "b", "softiec"), while people
// and the help texts name them by IEC bus number (8 to 11). These helpers find the name
// of the drive on a given bus from the device's own drive list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "internal/api/client.h"
#include "internal/util/value.h"

namespace kelvo::api {

// The route name of the drive whose `bus_id` is `bus` in a GET /v1/drives reply's data:
// "a", "b", or "softiec" for the IEC drive (listed as "IEC Drive" or "softiec"). Other
// entries, such as the printer, are no drives. nullopt when none matches.
std::optional<std::string> DriveNameOnBus(const Map& drives_reply, std::uint64_t bus);

// The address of a drive, or why the device's drive list could not be had: the transport's
// error, or the reply that carries the device's own errors.
using DriveLookup = tl::expected<std::string, Result<Response>>;

// `drive` as the device addresses it. A decimal number is looked up in the device's drive
// list (one GET /v1/drives) and becomes the name of the drive on that bus, or stays as typed
// when no drive sits there; any other text goes as typed and nothing is sent. A look-up that
// fails comes back as it is, so that the caller reports it rather than send the number blind
// (and wait a second time on a device that did not answer).
DriveLookup DriveAddress(const Client& client, std::string_view drive);

}  // namespace kelvo::api
