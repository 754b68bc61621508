#pragma once

// Checking a configuration file's text before it is written, as Load checks the file.

#include <string>
#include <string_view>

#include "internal/util/result.h"

namespace kelvo::config {

// Whether Load could use the file: it parses, each known key's value (at the top level and in
// each [devices.NAME] table) converts as Load converts it, no password holds a control
// character, and default_device names a device of the file. The errors are Load's, naming
// `path` and the line.
Status CheckConfigText(std::string_view text, const std::string& path);

}  // namespace kelvo::config
