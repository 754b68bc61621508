#pragma once

// The folder forms of the `fs` commands: upload -r, download -r and rm -r.

#include "internal/cli/command.h"

namespace kelvo::app {

// `fs upload -r LOCALDIR REMOTEDIR` (with --verify when given).
void RunUploadTree(const cli::Context& ctx);
// `fs download -r REMOTEDIR [LOCALDIR]`.
void RunDownloadTree(const cli::Context& ctx);
// `fs rm -r PATH`: asks first on a terminal; elsewhere only --yes lets it run.
void RunRmTree(const cli::Context& ctx);

}  // namespace kelvo::app
