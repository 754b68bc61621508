#pragma once

// Files opened beneath one folder without following symbolic links, so that a path checked
// once cannot be turned elsewhere between the check and its use: every folder on the way
// is opened, not named again, and a link anywhere on the way is refused. Linux uses
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, other POSIX
// systems (and older kernels) open one element at a time with O_NOFOLLOW. Windows works by
// name as before: its links need rights that the simulator's users do not hand out.

#include <cstdint>
#include <string>
#include <system_error>

#include <tl/expected.hpp>

#include "internal/platform/native_file.h"

namespace kelvo::platform {

// One open folder beneath a root; its files are reached by plain names (no '/').
class BeneathDir {
 public:
  // Opens `relative` ('/'-separated, no "..", "" for the root itself) beneath `root`.
  // `root` itself is opened as it is named, links included. A link on the way fails with
  // ELOOP (or EXDEV where openat2 reports it so), a file on the way with ENOTDIR.
  // kComponents skips openat2 (tests use it to cover the way older kernels go).
  enum class Walk { kBest, kComponents };
  static tl::expected<BeneathDir, std::error_code> Open(const std::string& root,
                                                        const std::string& relative,
                                                        Walk walk = Walk::kBest);

  // Opens the file `name` for reading; a link there fails.
  tl::expected<FileDescriptor, std::error_code> OpenFile(const std::string& name) const;
  // Creates the file `name`, which must not exist (a link there counts as existing).
  tl::expected<FileDescriptor, std::error_code> CreateNewFile(const std::string& name) const;
  // Renames `from` to `to` within this folder, replacing a file (or a link, never its
  // target) named `to`.
  std::error_code Rename(const std::string& from, const std::string& to) const;
  // Removes the file `name` (a link is removed itself); EISDIR (EPERM on some systems) for
  // a folder.
  std::error_code Remove(const std::string& name) const;
  // Removes the empty folder `name`; ENOTDIR for a file or a link, ENOTEMPTY (or EEXIST)
  // for a folder that holds entries.
  std::error_code RemoveFolder(const std::string& name) const;
  // Makes the folder `name`; EEXIST when anything, a link included, is there.
  std::error_code MakeFolder(const std::string& name) const;
  // Moves `from` of this folder to `to` in `target` (this folder or another opened beneath
  // the same root), never replacing an entry there (EEXIST). A folder moved into itself
  // fails with EINVAL.
  std::error_code MoveTo(const std::string& from, const BeneathDir& target,
                         const std::string& to) const;
  // Moves the file `from` of this folder to `to` in `target` (as MoveTo), replacing a file
  // (or a link, never its target) named `to` there.
  std::error_code MoveReplacing(const std::string& from, const BeneathDir& target,
                                const std::string& to) const;

 private:
#ifdef _WIN32
  std::string path_;
#else
  FileDescriptor fd_;
#endif
};

// The size of the regular file open as `fd`; EISDIR for a folder, EINVAL for anything else
// that is not a file.
tl::expected<std::uint64_t, std::error_code> RegularFileSize(const FileDescriptor& fd);

}  // namespace kelvo::platform
