#pragma once

// Whole-file reads and writes and folder creation, with errors as "<step> <path>: <reason>".

#include <string>
#include <string_view>

#include "internal/util/result.h"

namespace kelvo::platform {

// The whole content of a file.
Result<std::string> ReadFile(const std::string& path);

// Writes `content` to a file that must not exist yet, created with `mode` less the umask.
// An existing file is never touched; a file left half-written by a failure is removed.
Status WriteNewFile(const std::string& path, std::string_view content, int mode);

// Creates the folder and every missing parent with `mode` less the umask; an existing
// folder is fine, anything else of that name is an error.
Status MakeDirs(const std::string& path, int mode);

}  // namespace kelvo::platform
