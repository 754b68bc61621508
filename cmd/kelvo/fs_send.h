#pragma once

// The `fs` commands that move files: upload, download and cp.

#include <string_view>

#include "internal/cli/command.h"

namespace kelvo::app {

// A device path that cannot travel in an FTP command is refused before anything is sent or
// printed.
void RequireFTPSafe(std::string_view path, std::string_view failure);

// `fs upload LOCAL... REMOTE` (-r: a folder).
void RunUpload(const cli::Context& ctx);
// `fs download REMOTE... [LOCAL]` (-r: a folder).
void RunDownload(const cli::Context& ctx);
// `fs cp SOURCE DESTINATION`.
void RunCp(const cli::Context& ctx);

}  // namespace kelvo::app
