#pragma once

// The device addresses its drives by name in routes ("a", "b", "softiec"), while people
// and the help texts name them by IEC bus number (8 to 11). These helpers find the name
// of the drive on a given bus from the device's own drive list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/api/client.h"
#include "internal/util/value.h"

namespace kelvo::api {

// The route name of the drive whose `bus_id` is `bus` in a GET /v1/drives reply's data:
// "a", "b", or "softiec" for the IEC drive (listed as "IEC Drive" or "softiec"). Other
// entries, such as the printer, are no drives. nullopt when none matches.
std::optional<std::string> DriveNameOnBus(const Map& drives_reply, std::uint64_t bus);

// `drive` as the device addresses it. A decimal number is looked up in the device's drive
// list (one GET /v1/drives); when that request fails or no drive sits on that bus, and for
// any other text, `drive` goes as typed.
std::string DriveAddress(const Client& client, std::string_view drive);

}  // namespace kelvo::api
