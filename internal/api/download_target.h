#pragma once

// Where a download ends up. A regular file (or none yet) is replaced only once the whole
// transfer has arrived, so a failed or interrupted one leaves the old file as it was; anything
// else (a FIFO, a terminal, /dev/stdout) takes the bytes as they come, and so does standard
// output for "-".

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/temp_file.h"
#include "internal/util/result.h"

namespace kelvo::api {

class DownloadTarget {
 public:
  // Prepares `local_path`: a temporary file beside it, or the path itself opened for writing
  // when it is no regular file. The folder must exist.
  static Result<DownloadTarget> Open(std::string_view local_path);

  Status Write(std::string_view data);

  // Puts the finished file in place. Without it, the temporary file is removed.
  Status Finish();

 private:
  std::string path_;
  std::optional<int> mode_;                   // of the file replaced; none: a new file's
  std::unique_ptr<platform::TempFile> temp_;  // removed unless finished
  std::unique_ptr<std::ofstream> direct_;
  bool stdout_ = false;
};

}  // namespace kelvo::api
