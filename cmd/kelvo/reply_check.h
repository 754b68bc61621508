#pragma once

// The checks that every device command makes around its one request: the local file of an
// upload, then the request's error, then the device's own errors. Each failure is reported
// through the formatter and ends the process.

#include <string>
#include <string_view>

#include "internal/api/response.h"
#include "internal/platform/file_status.h"
#include "internal/util/result.h"

namespace kelvo::app {

// Reports "File not found" with the path as typed when the system says that nothing is
// there. Any other outcome goes on: a file that cannot be examined fails later, when the
// upload opens it, with the system's own reason. Returns what the look-up found.
Result<platform::FileInfo> RequireLocalFile(const std::string& path);

// The reply when the request went through and the device reported no errors. Otherwise
// reports `failure` with the request's error text, or "API returned errors" with the
// device's texts.
api::Response CheckReply(Result<api::Response> result, std::string_view failure);

}  // namespace kelvo::app
