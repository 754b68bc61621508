#pragma once

// One whole run of kelvo on its arguments, as main does it once the process is set up: the
// command tree parses them, the handler runs, failures become an exit status.

#include <string>
#include <vector>

namespace kelvo::app {

// The exit status: 0, 1 after an error, or what a handler's ExitRequest carried.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace kelvo::app
