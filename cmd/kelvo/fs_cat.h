#pragma once

#include "internal/cli/command.h"

namespace kelvo::app {

// `fs cat PATH`: the file's name, size and type as the device's REST service reports them.
void RunFsCat(const cli::Context& ctx);

}  // namespace kelvo::app
