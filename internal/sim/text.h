#pragma once

// File name parts of device paths. ASCII case and URL decoding come from util.

#include <string>
#include <string_view>

#include "internal/util/ascii.h"

namespace kelvo::sim {

// The last element of a device path: "/USB0/games/a.d64" -> "a.d64".
std::string_view FileName(std::string_view path);
// The text after the last '.' of a file name, or "" when it has none.
std::string_view Extension(std::string_view file_name);

}  // namespace kelvo::sim
