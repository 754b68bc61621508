#pragma once

// Waiting on the machine: the time limits that commands take ("30s", "500ms", "2m") and the
// pause between two looks at the machine, which ends early on Ctrl-C.

#include <chrono>
#include <string>
#include <string_view>

#include "internal/api/client.h"
#include "internal/util/result.h"

namespace kelvo::app {

// A number with the unit ms, s or m; a bare number is seconds. Zero and negative times, and
// ones above a day, are refused.
Result<std::chrono::milliseconds> ParseWaitTime(std::string_view text);

// "30s", "1.5s", "250ms", "2m": the shortest form that says `time` exactly.
std::string ShowWaitTime(std::chrono::milliseconds time);

// The device client with its network limit cut to the time left until `until` (at least a
// millisecond), so that the requests of a command with a --timeout end within it.
api::Client DeviceUntil(std::chrono::steady_clock::time_point until);

// Sleeps for `time`, looking for a stop request (Ctrl-C, SIGTERM) several times a second;
// false when one came.
bool PauseFor(std::chrono::milliseconds time);

}  // namespace kelvo::app
