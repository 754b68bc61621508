#pragma once

// Double-clicking the Windows executable opens a console that closes as soon as the
// program ends, so a user would only see a window flash. Such a start is recognised by
// the process being the only one attached to its console; the program then explains
// itself and waits long enough to be read.

#include <string_view>

namespace kelvo::platform {

inline constexpr std::string_view kExplorerNotice =
    "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n";

// True when a console with `console_process_count` attached processes was made for this
// process alone (a shell started from a terminal shares its console with the program).
bool StartedFromExplorer(unsigned long console_process_count);

// On Windows, when started from the file explorer: prints the notice on standard error,
// waits 5 seconds and exits with status 1. Does nothing otherwise and on other systems.
void ExitIfStartedFromExplorer();

}  // namespace kelvo::platform
