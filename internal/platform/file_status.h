#pragma once

// What a path names, with "does not exist" kept apart from every other failure: commands
// report "File not found" only when the system says so, and show any other error as is.

#include <cstdint>
#include <string>

#include "internal/util/result.h"

namespace kelvo::platform {

enum class FileKind { kNotFound, kRegular, kDirectory, kOther };

struct FileInfo {
  FileKind kind = FileKind::kNotFound;
  std::uint64_t size = 0;  // bytes, for regular files only
};

// Follows symbolic links. A missing path (or one that runs through something other than a
// folder) is a FileInfo of kind kNotFound, not an error; errors are "stat <path>: <reason>".
Result<FileInfo> FileStatus(const std::string& path);

// Whether the path itself is a symbolic link (a dangling one too); links on the way to it
// are followed. Errors are "lstat <path>: <reason>".
Result<bool> IsSymbolicLink(const std::string& path);

// Whether the path names anything; errors as FileStatus.
Result<bool> Exists(const std::string& path);

}  // namespace kelvo::platform
