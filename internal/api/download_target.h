#pragma once

// Where a download ends up: a local file written atomically (platform/atomic_file.h), or
// standard output for "-".

#include <optional>
#include <string_view>

#include "internal/platform/atomic_file.h"
#include "internal/util/result.h"

namespace kelvo::api {

// The error of a write to standard output whose reader has gone (`| head -c 10`): nobody is
// left to tell, so callers end quietly rather than report a failure.
inline constexpr std::string_view kReaderGone = "the reader of standard output has gone";

class DownloadTarget {
 public:
  // Prepares `local_path` as AtomicFileWriter::Open does, links as `links` says; "-" is
  // standard output. The folder must exist.
  static Result<DownloadTarget> Open(std::string_view local_path,
                                     platform::LinkRule links = platform::LinkRule::kFollow);

  Status Write(std::string_view data);

  // Puts the finished file in place. Without it, a file replaced stays as it was.
  Status Finish();

 private:
  std::optional<platform::AtomicFileWriter> file_;  // none: standard output
};

}  // namespace kelvo::api
