#pragma once

// A temporary file that cleans up after itself: created under an unpredictable name,
// readable and writable by its owner only, and removed when the object goes away unless
// it was committed. Downloads write into one beside their destination and commit it by
// renaming, so a failed transfer never leaves a half-written file under the real name.

#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/native_file.h"
#include "internal/util/result.h"

namespace kelvo::platform {

class TempFile {
 public:
  // Creates an empty file named `prefix` plus random letters in `dir`, or in the system's
  // temporary folder when `dir` is empty.
  static Result<TempFile> Create(const std::string& dir = "", std::string_view prefix = "kelvo-");

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }

  // Appends to the file; fails once the file was closed.
  Status Write(std::string_view data);

  // Closes the file so that others may open it by path; it is still removed later.
  Status Close();

  // Closes the file, gives it the permissions `mode` (by default those of a newly created
  // file: 0666 less the umask) and renames it to `destination`, replacing what is there.
  // Afterwards the destructor leaves it alone.
  Status CommitTo(const std::string& destination, std::optional<int> mode = std::nullopt);

 private:
  TempFile(std::string path, FileDescriptor file) : path_(std::move(path)), file_(std::move(file)) {}
  void Remove();

  std::string path_;  // empty once committed or moved from
  FileDescriptor file_;
};

}  // namespace kelvo::platform
