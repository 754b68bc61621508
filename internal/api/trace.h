#pragma once

// The --verbose trace of what goes to the device and what comes back. It goes to standard
// error, so that standard output carries only the command's result (a JSON document stays
// whole, a download to "-" stays the file's bytes).

#include <string_view>

namespace kelvo::api {

// Writes `line` and a line end to standard error.
void TraceLine(std::string_view line);

}  // namespace kelvo::api
