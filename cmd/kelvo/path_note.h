#pragma once

// What kelvo can add below the device's own words when a command on a device path failed:
// the device often answers a missing path with a general error ("451 Requested action
// aborted: local error in processing.", "Cannot open file") that names neither the path nor
// the cause.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::app {

// "PATH does not exist on the device" when one look-up (MLST or SIZE, under a short limit)
// says so; nothing when the path is there or the look-up could not tell.
std::optional<std::string> MissingPathNote(std::string_view path);

// `errors` with the note above added when there is one.
std::vector<std::string> WithMissingPathNote(std::vector<std::string> errors,
                                             std::string_view path);

}  // namespace kelvo::app
