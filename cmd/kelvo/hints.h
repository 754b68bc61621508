#pragma once

// Advice after an error, where kelvo can tell what to do: an unreachable device (the address
// tried, where it came from, and the service switches a new C64 Ultimate ships with off), a
// refused password, an unknown drive (the drives the device has).

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::app {

// The hints for an error with `message` and `errors`, for the formatter to show after it.
// May ask the device for its drive list.
std::vector<std::string> HintsFor(std::string_view message, const std::vector<std::string>& errors);

}  // namespace kelvo::app
