#pragma once

// Pieces of the FTP file operations that are plain functions of text, for tests.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::api::internal {

// Forward-slash path cleaning: repeated slashes collapse, "." parts drop, ".." removes the
// part before it (and is dropped right after the root), no trailing slash but for "/".
// "" gives ".".
std::string CleanSlashPath(std::string_view path);

// The cleaned directory part of a device path: "a" -> ".", "/x" -> "/", "/a//b/c" -> "/a/b".
std::string SlashParent(std::string_view path);

// The MKD arguments that create every directory down to `dir`, outermost first:
// "/USB0/games/new" -> "/USB0", "/USB0/games", "/USB0/games/new".
std::vector<std::string> MkdirAllPaths(std::string_view dir);

}  // namespace kelvo::api::internal
