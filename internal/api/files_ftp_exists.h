#pragma once

// Whether a device path exists, asked after a command on it failed, so that the error can
// say so where the device's own words do not.

#include <string_view>

#include "internal/api/client.h"
#include "internal/util/result.h"

namespace kelvo::api {

// One look-up over a session of its own (MLST or SIZE); an error when the device's answer
// says neither yes nor no.
Result<bool> FTPExists(const Client& client, std::string_view path);

}  // namespace kelvo::api
