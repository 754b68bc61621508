#pragma once

// The keys the configuration file takes, and the nearest of them to a key it does not.

#include <array>
#include <span>
#include <string_view>

namespace kelvo::config {

// The top-level keys.
inline constexpr std::array<std::string_view, 7> kKnownKeys = {
    "host", "port", "verbose", "json", "password", "ftp_port", "default_device"};
// The keys a [devices.NAME] table may hold.
inline constexpr std::array<std::string_view, 4> kDeviceKeys = {"host", "port", "ftp_port",
                                                                "password"};

// The known key the user most likely meant: the one a letter or two away ("hots" is host),
// else one that holds `key` whole or is held in it ("device" is default_device), else the
// one fewest edits away.
std::string_view NearestKey(std::string_view key, std::span<const std::string_view> known);

}  // namespace kelvo::config
