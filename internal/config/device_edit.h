#pragma once

// Adding or updating one `[devices.NAME]` table of the configuration file, as `discover
// --save` does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/util/result.h"

namespace kelvo::config {

// Whether `name` can be written as a bare TOML key: ASCII letters, digits, '-' and '_'.
bool IsDeviceName(std::string_view name);

// `text` with devices.NAME.host set to `host`: the value replaced where the table has a host,
// a host line added below the table's header where it has none, and where there is no such
// table, one appended at the end, `note` (when not empty) as a comment above its host line.
// Fails when `text` is no valid TOML, and when the device is written other than as a
// [devices.NAME] table (an inline table, dotted keys), which is left to the user.
Result<std::string> SetDeviceHost(std::string_view text, std::string_view name,
                                  std::string_view host, std::string_view note);

// Writes the device's host into the configuration file as EditConfigFile does, and its port
// when one is known: where it is not 80, or where the file would give the device another
// without it. Returns the path of the file written.
Result<std::string> SaveDevice(std::string_view name, std::string_view host,
                               std::optional<std::int64_t> port, std::string_view note);

}  // namespace kelvo::config
