#pragma once

// The few file operations where the systems differ (permission bits, exclusive creation,
// UTF-8 names), over plain file descriptors. Errors keep the system's error code so that
// callers can tell "already exists" from the rest.

#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "internal/util/result.h"

namespace kelvo::platform {

// Owns one open file descriptor and closes it when destroyed.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  bool is_open() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Reads up to `size` bytes, resuming after interruptions; 0 at the end of the file.
  tl::expected<std::size_t, std::error_code> Read(char* buffer, std::size_t size);

  // Writes all of `data`, resuming after partial writes and interruptions.
  std::error_code WriteAll(std::string_view data);
  // Reads from the current position to the end.
  tl::expected<std::string, std::error_code> ReadAll();
  // Closes now, reporting what the system says (a late write error shows up here).
  std::error_code Close();

 private:
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int fd_ = -1;
};

// Creates `path`, which must not exist yet, open for reading and writing, with the
// permission bits `mode` less the process umask (Windows keeps only the write bit).
tl::expected<FileDescriptor, std::error_code> CreateExclusive(const std::string& path, int mode);

// Opens an existing file for reading.
tl::expected<FileDescriptor, std::error_code> OpenForReading(const std::string& path);

// Renames `from` to `to`, replacing a file already there in one step (POSIX rename; on
// Windows a plain rename refuses an existing target, so MoveFileEx is told to replace it).
std::error_code RenameReplacing(const std::string& from, const std::string& to);

// Creates one folder with `mode` less the umask (Windows has no folder modes).
std::error_code MakeDir(const std::string& path, int mode);

// The permission bits a file created with `mode` ends up with: `mode` less the umask.
int ModeAfterUmask(int mode);

}  // namespace kelvo::platform
