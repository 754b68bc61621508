#pragma once

// Adding or updating one `[devices.NAME]` table of the configuration file. The file is the
// user's: it is edited as text, so that every other line stays as it was, comments and order
// included, and the result is parsed again before anything is written.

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

// Writes that change into the configuration file that Load reads, replacing it only once the
// new content is complete; without one, first creates the home directory's as `config init`
// does. Returns the path of the file written.
Result<std::string> SaveDeviceHost(std::string_view name, std::string_view host,
                                   std::string_view note);

}  // namespace kelvo::config
