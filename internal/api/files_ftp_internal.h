#pragma once

// Pieces of the FTP file operations shared by their files: plain functions of text (for
// tests) and the logged-in connection every operation starts with.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ftp/conn.h"
#include "internal/util/result.h"

namespace kelvo::api {
class Client;
}  // namespace kelvo::api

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

// A connection to the host of the client's BaseURL, logged in as its FTPUser ("anonymous"
// when empty) with its password ("guestpass" when empty); the caller owns it.
Result<std::unique_ptr<ftp::Conn>> DialFTP(const Client& client);

}  // namespace kelvo::api::internal
