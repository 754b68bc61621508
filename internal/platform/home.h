#pragma once

// The user's home directory: HOME on POSIX systems; on Windows the user profile
// (USERPROFILE, else HOMEDRIVE followed by HOMEPATH). Empty variables count as unset.

#include <functional>
#include <optional>
#include <string>

#include "internal/platform/path_rules.h"
#include "internal/util/result.h"

namespace kelvo::platform {

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The home directory by the rules of one system, reading variables through `lookup`;
// fails when the variables that name it are unset or empty.
Result<std::string> HomeDirFor(PathRules rules, const EnvLookup& lookup);

// The home directory of the user running the program.
Result<std::string> HomeDir();

}  // namespace kelvo::platform
