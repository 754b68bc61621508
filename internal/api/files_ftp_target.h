#pragma once

// Where a file sent to a device path lands: a path that names a folder takes the file under
// its own name inside it, as cp and scp do.

#include <string>
#include <string_view>
#include <vector>

#include "internal/api/client.h"
#include "internal/util/result.h"

namespace kelvo::api {

// `target` itself, or `name` inside it when it ends in "/" or names a folder on the device
// (one look-up over a session of its own). A trailing "/" on a path that is not a folder is
// an error, as is a folder target for an empty `name` (standard input has none). A disk or
// tape image named as itself is a file here, though the device lets CWD enter it.
Result<std::string> FTPPlaceInFolder(const Client& client, std::string_view target,
                                     std::string_view name);

// Several files sent to `folder` at once: each of `names` inside it, which must be a folder on
// the device (one look-up), with or without a trailing "/".
Result<std::vector<std::string>> FTPPlaceAllInFolder(const Client& client, std::string_view folder,
                                                     const std::vector<std::string>& names);

}  // namespace kelvo::api
