#pragma once

// The folder forms of the `fs` commands: upload -r, download -r and rm -r.

#include <string>

#include "internal/cli/command.h"
#include "internal/cli/flag.h"

namespace kelvo::app {

// -r, --recursive: the folder form of a command.
cli::FlagDef RecursiveFlag(std::string usage);
// -y, --yes: no question before a removal.
cli::FlagDef YesFlag();

// `fs upload -r LOCALDIR REMOTEDIR` (with --verify when given).
void RunUploadTree(const cli::Context& ctx);
// `fs download -r REMOTEDIR [LOCALDIR]`.
void RunDownloadTree(const cli::Context& ctx);
// `fs rm -r PATH`: asks first on a terminal; elsewhere only --yes lets it run.
void RunRmTree(const cli::Context& ctx);

}  // namespace kelvo::app
