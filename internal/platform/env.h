#pragma once

// The process environment: variables and the working directory.

#include <optional>
#include <string>
#include <string_view>

#include "internal/util/result.h"

namespace kelvo::platform {

// The variable's value, or nullopt when it is not set (a set but empty variable gives "").
std::optional<std::string> LookupEnv(const std::string& name);

// The current working directory as an absolute path.
Result<std::string> CurrentDir();

}  // namespace kelvo::platform
