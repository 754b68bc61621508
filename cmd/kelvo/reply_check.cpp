/*
 * Stops a device command early when an upload's local file is missing, when the request failed, or
 * when the device listed errors.
 */
#include "cmd/kelvo/reply_check.h"

#include <utility>

#include "cmd/kelvo/app.h"

namespace kelvo::app {

Result<platform::FileInfo> RequireLocalFile(const std::string& path) {
  // Standard input is there whatever its size.
  if (path == api::kStandardStream) return platform::FileInfo{platform::FileKind::kOther};
  Result<platform::FileInfo> info = platform::FileStatus(path);
  if (info && info->kind == platform::FileKind::kNotFound) {
    Out().Error("File not found", {path});
  }
  return info;
}

api::Response CheckReply(Result<api::Response> result, std::string_view failure) {
  // Out().Error ends the process, so the dereferences below see only a response.
  if (!result) Out().Error(failure, {result.error()});
  if (!result->Errors.empty()) Out().Error("API returned errors", result->Errors);
  return std::move(*result);
}

}  // namespace kelvo::app
