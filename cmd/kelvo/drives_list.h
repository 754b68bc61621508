#pragma once

#include "internal/cli/command.h"

namespace kelvo::app {

// Adds `list` to the `drives` group.
void AddDrivesListCommand(cli::Command& drives);

}  // namespace kelvo::app
