#pragma once

// The one way kelvo writes a local file that may already exist: a regular file (or none yet)
// is replaced only once everything was written, so a failed or interrupted write leaves the
// old file as it was; anything else (a FIFO, a terminal, a device such as /dev/stdout) takes
// the bytes as they come, since it cannot be replaced.

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/temp_file.h"
#include "internal/util/result.h"

namespace kelvo::platform {

// What a symbolic link standing at the path to write means. A link the user named as the
// target is followed, as cp follows it; one found where a file of a folder being filled
// would go is refused, since it could point anywhere (a file outside, a folder outside).
enum class LinkRule { kFollow, kRefuse };

class AtomicFileWriter {
 public:
  // Prepares `path`: a temporary file beside it, or the path itself opened for writing when
  // it is no regular file. The folder must exist. With kFollow, a link to a regular file is
  // followed, so that the file it names gets the new content and the link stays; with
  // kRefuse, any link there (a dangling one too) is an error that names it. A file replaced
  // keeps its permissions (a private file stays private, a script stays executable).
  static Result<AtomicFileWriter> Open(const std::string& path, LinkRule links = LinkRule::kFollow);

  AtomicFileWriter(AtomicFileWriter&&) noexcept = default;
  AtomicFileWriter& operator=(AtomicFileWriter&&) noexcept = default;

  Status Write(std::string_view data);

  // Puts the finished file in place. Without it, the temporary file is removed.
  Status Commit();

 private:
  AtomicFileWriter() = default;

  std::string path_;
  std::optional<int> mode_;         // of the file replaced; none: a new file's
  std::unique_ptr<TempFile> temp_;  // removed unless committed
  std::unique_ptr<std::ofstream> direct_;
};

}  // namespace kelvo::platform
