/*
 * Runs operations on the entries of one folder, reached from a root by a relative path that cannot
 * leave it. Every name passed in must be a single plain entry name, and a relative path must be
 * plain names joined by '/'; anything else returns EINVAL before the system is touched. On POSIX
 * the folder is held open as a descriptor and each operation runs relative to it with the *at
 * calls, so later changes to the path above do not redirect them. On Windows the folder is kept as
 * a path string and std::filesystem works on joined paths. Errors come back as std::error_code in
 * the generic category.
 */
#include "internal/platform/beneath.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo::platform {
namespace {

// Wraps an errno value, so both builds return the same codes.
std::error_code Error(int code) { return std::error_code(code, std::generic_category()); }

// A plain name of one folder entry: no separator, not "." or "..".
bool IsPlainName(std::string_view name) {
  // Both separators are rejected on every platform, so a name with a backslash is refused on POSIX
  // too.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// An empty relative path is plain and means the root itself. A leading or doubled slash produces
// an empty element and is refused: "a//b" fails at the empty name between the slashes.
bool IsPlainRelative(std::string_view relative) {
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    if (!IsPlainName(relative.substr(0, slash))) return false;
    relative = slash == std::string_view::npos ? "" : relative.substr(slash + 1);
  }
  return true;
}

}  // namespace
}  // namespace kelvo::platform

#ifdef _WIN32
#include <sys/stat.h>

#include <filesystem>

#include "internal/platform/fs_path.h"
#include "internal/util/ascii.h"

namespace kelvo::platform {

tl::expected<BeneathDir, std::error_code> BeneathDir::Open(const std::string& root,
                                                           const std::string& relative, Walk walk) {
  (void)walk;
  // walk is ignored here; this build only checks that the joined path is a folder.
  if (!IsPlainRelative(relative)) return tl::unexpected(Error(EINVAL));
  BeneathDir dir;
  dir.path_ = relative.empty() ? root : root + "/" + relative;
  std::error_code ec;
  if (!std::filesystem::is_directory(ToFsPath(dir.path_), ec)) {
    // A failed check reports the filesystem error, and a path that exists but is not a folder
    // reports ENOTDIR.
    return tl::unexpected(ec ? ec : Error(ENOTDIR));
  }
  return dir;
}

tl::expected<FileDescriptor, std::error_code> BeneathDir::OpenFile(const std::string& name) const {
  if (!IsPlainName(name)) return tl::unexpected(Error(EINVAL));
  return OpenForReading(path_ + "/" + name);
}

tl::expected<FileDescriptor, std::error_code> BeneathDir::CreateNewFile(
    const std::string& name) const {
  if (!IsPlainName(name)) return tl::unexpected(Error(EINVAL));
  return CreateExclusive(path_ + "/" + name, 0666);
}

std::error_code BeneathDir::Rename(const std::string& from, const std::string& to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Error(EINVAL);
  return RenameReplacing(path_ + "/" + from, path_ + "/" + to);
}

std::error_code BeneathDir::MoveReplacing(const std::string& from, const BeneathDir& target,
                                          const std::string& to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Error(EINVAL);
  return RenameReplacing(path_ + "/" + from, target.path_ + "/" + to);
}

tl::expected<std::uint64_t, std::error_code> RegularFileSize(const FileDescriptor& fd) {
  struct _stat64 st;
  if (_fstat64(fd.get(), &st) != 0) return tl::unexpected(Error(errno));
  // Folders give EISDIR and every other non-regular kind gives EINVAL, the same codes as the POSIX
  // build.
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return tl::unexpected(Error(EISDIR));
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return tl::unexpected(Error(EINVAL));
  return static_cast<std::uint64_t>(st.st_size);
}

std::error_code BeneathDir::Remove(const std::string& name) const {
  if (!IsPlainName(name)) return Error(EINVAL);
  const std::filesystem::path path = ToFsPath(path_ + "/" + name);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder is removed as a link, while a
  // real folder gives EISDIR.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    return Error(EISDIR);
  }
  // remove returns false with no error when nothing was there, and that becomes ENOENT.
  if (!std::filesystem::remove(path, ec) && !ec) return Error(ENOENT);
  return ec;
}

std::error_code BeneathDir::RemoveFolder(const std::string& name) const {
  if (!IsPlainName(name)) return Error(EINVAL);
  const std::filesystem::path path = ToFsPath(path_ + "/" + name);
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    return ec ? ec : Error(ENOTDIR);
  }
  // Checked first, so a folder that still has entries reports ENOTEMPTY.
  if (!std::filesystem::is_empty(path, ec)) return ec ? ec : Error(ENOTEMPTY);
  std::filesystem::remove(path, ec);
  return ec;
}

std::error_code BeneathDir::MakeFolder(const std::string& name) const {
  if (!IsPlainName(name)) return Error(EINVAL);
  std::error_code ec;
  // create_directory returns false with no error when the folder already exists, reported as
  // EEXIST.
  if (!std::filesystem::create_directory(ToFsPath(path_ + "/" + name), ec) && !ec) {
    return Error(EEXIST);
  }
  return ec;
}

std::error_code BeneathDir::MoveTo(const std::string& from, const BeneathDir& target,
                                   const std::string& to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Error(EINVAL);
  const std::string from_path = path_ + "/" + from;
  const std::string to_path = target.path_ + "/" + to;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(ToFsPath(from_path), ec))) {
    return Error(ENOENT);
  }
  // As rename(2) answers for a folder moved into itself (Windows names no such error).
  if (ToLowerAscii(to_path).starts_with(ToLowerAscii(from_path) + "/")) return Error(EINVAL);
  const std::filesystem::path dest = ToFsPath(to_path);
  // Checked first, so an existing entry, link or not, gives EEXIST instead of being replaced by
  // rename.
  if (std::filesystem::exists(std::filesystem::symlink_status(dest, ec))) return Error(EEXIST);
  std::filesystem::rename(ToFsPath(from_path), dest, ec);
  return ec;
}

}  // namespace kelvo::platform

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace kelvo::platform {
namespace {

// O_DIRECTORY makes an open fail on anything that is not a folder, and O_CLOEXEC keeps the
// descriptors out of child processes.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One element at a time, none of them followed if it is a link.
tl::expected<FileDescriptor, std::error_code> WalkNoFollow(int root, std::string_view relative) {
  // Starts from a new descriptor of the root, so the returned descriptor is never the caller's own
  // root_fd.
  FileDescriptor current(::openat(root, ".", kDirFlags));
  if (!current.is_open()) return tl::unexpected(Error(errno));
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? "" : relative.substr(slash + 1);
    // O_NOFOLLOW makes a link at any element fail instead of being followed.
    FileDescriptor next(::openat(current.get(), name.c_str(), kDirFlags | O_NOFOLLOW));
    if (!next.is_open()) return tl::unexpected(Error(errno));
    current = std::move(next);
  }
  return current;
}

// openat2 resolves the whole path in the kernel; nothing where the kernel (or a sandbox's
// filter) does not offer it.
std::optional<tl::expected<FileDescriptor, std::error_code> > OpenAt2(int root,
                                                                      const std::string& relative) {
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = kDirFlags;
  // RESOLVE_BENEATH refuses any step above root, through ".." or an absolute link, and
  // RESOLVE_NO_SYMLINKS refuses every link on the way, the same rule WalkNoFollow keeps one step
  // at a time.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
  // ENOSYS and EPERM fall back to the walk; any other error, such as ENOENT, is the final answer.
  if (errno != ENOSYS && errno != EPERM) {
    return tl::unexpected(Error(errno));
  }
#else
  (void)root;
  (void)relative;
#endif
  return std::nullopt;
}

// renameat2 with RENAME_NOREPLACE: nothing where the kernel, the file system or a sandbox's
// filter does not offer it.
std::optional<std::error_code> MoveNoReplace(int from_dir, const std::string& from, int to_dir,
                                             const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, from_dir, from.c_str(), to_dir, to.c_str(), kNoReplace) == 0) {
    return std::error_code();
  }
  // Any error other than these three, such as EEXIST for a name already taken, is the final
  // answer.
  if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return Error(errno);
    // EINVAL is also the answer for a folder moved into itself; renameat tells that apart.
#else
  (void)from_dir;
  (void)from;
  (void)to_dir;
  (void)to;
#endif
  return std::nullopt;
}

}  // namespace

tl::expected<BeneathDir, std::error_code> BeneathDir::Open(const std::string& root,
                                                           const std::string& relative, Walk walk) {
  // The relative path is checked before any open, so ".." never reaches openat2 or the walk.
  if (!IsPlainRelative(relative)) return tl::unexpected(Error(EINVAL));
  FileDescriptor root_fd(::open(root.c_str(), kDirFlags));
  if (!root_fd.is_open()) return tl::unexpected(Error(errno));
  BeneathDir dir;
  // An empty relative path gives the root folder itself.
  if (relative.empty()) {
    dir.fd_ = std::move(root_fd);
    return dir;
  }
  std::optional<tl::expected<FileDescriptor, std::error_code> > opened;
  // Only kBest tries openat2. Any other Walk value, or a nullopt from OpenAt2, uses the
  // step-by-step walk.
  if (walk == Walk::kBest) opened = OpenAt2(root_fd.get(), relative);
  if (!opened) opened = WalkNoFollow(root_fd.get(), relative);
  // opened now holds a result either way, and its error, from openat2 or from the walk, is passed
  // on.
  if (!*opened) return tl::unexpected(opened->error());
  dir.fd_ = std::move(**opened);
  return dir;
}

tl::expected<FileDescriptor, std::error_code> BeneathDir::OpenFile(const std::string& name) const {
  if (!IsPlainName(name)) return tl::unexpected(Error(EINVAL));
  // O_NOFOLLOW refuses a link as the final name. A folder still opens read-only, and
  // RegularFileSize tells it apart with EISDIR.
  FileDescriptor fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) return tl::unexpected(Error(errno));
  return fd;
}

tl::expected<FileDescriptor, std::error_code> BeneathDir::CreateNewFile(
    const std::string& name) const {
  if (!IsPlainName(name)) return tl::unexpected(Error(EINVAL));
  // O_CREAT with O_EXCL fails with EEXIST on any existing entry, a link included, so the
  // descriptor is always for a file this call created.
  FileDescriptor fd(
      ::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.is_open()) return tl::unexpected(Error(errno));
  return fd;
}

std::error_code BeneathDir::Rename(const std::string& from, const std::string& to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Error(EINVAL);
  // renameat replaces an existing entry named to, as rename(2) does.
  if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0) return Error(errno);
  return {};
}

std::error_code BeneathDir::MoveReplacing(const std::string& from, const BeneathDir& target,
                                          const std::string& to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Error(EINVAL);
  if (::renameat(fd_.get(), from.c_str(), target.fd_.get(), to.c_str()) != 0) return Error(errno);
  return {};
}

tl::expected<std::uint64_t, std::error_code> RegularFileSize(const FileDescriptor& fd) {
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return tl::unexpected(Error(errno));
  // Folders give EISDIR and every other non-regular kind, such as a FIFO or device, gives EINVAL.
  if (S_ISDIR(st.st_mode)) return tl::unexpected(Error(EISDIR));
  if (!S_ISREG(st.st_mode)) return tl::unexpected(Error(EINVAL));
  return static_cast<std::uint64_t>(st.st_size);
}

std::error_code BeneathDir::Remove(const std::string& name) const {
  if (!IsPlainName(name)) return Error(EINVAL);
  // With flag 0 only non-folder entries are removed; a link is removed itself, never its target.
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0) return Error(errno);
  return {};
}

std::error_code BeneathDir::RemoveFolder(const std::string& name) const {
  if (!IsPlainName(name)) return Error(EINVAL);
  if (::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) != 0) return Error(errno);
  return {};
}

std::error_code BeneathDir::MakeFolder(const std::string& name) const {
  if (!IsPlainName(name)) return Error(EINVAL);
  // The 0777 mode is narrowed by the process umask.
  if (::mkdirat(fd_.get(), name.c_str(), 0777) != 0) return Error(errno);
  return {};
}

std::error_code BeneathDir::MoveTo(const std::string& from, const BeneathDir& target,
                                   const std::string& to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Error(EINVAL);
  // A result from renameat2, either success or a final error, is returned as it is.
  if (std::optional<std::error_code> moved = MoveNoReplace(fd_.get(), from, target.fd_.get(), to)) {
    return *moved;
  }
  // Without a kernel that refuses to replace, the target is looked at first: a gap in which
  // an entry could appear, but one that stays within the two open folders.
  struct stat st;
  // AT_SYMLINK_NOFOLLOW makes even a dangling link at the target count as taken.
  if (::fstatat(target.fd_.get(), to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return Error(EEXIST);
  }
  // Only ENOENT means the name is free; any other failure of the check is returned.
  if (errno != ENOENT) return Error(errno);
  if (::renameat(fd_.get(), from.c_str(), target.fd_.get(), to.c_str()) != 0) return Error(errno);
  return {};
}

}  // namespace kelvo::platform
#endif
