#include "internal/platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "internal/platform/fs_path.h"

// The system calls, one small function each, so that the rest of the file is shared.
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>

namespace kelvo::platform {
namespace {

int SysCreateExclusive(const std::string& path, int mode) {
  const int pmode = (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return _wopen(ToFsPath(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                pmode);
}
int SysOpenForReading(const std::string& path) {
  return _wopen(ToFsPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int SysWrite(int fd, const char* data, std::size_t size) {
  constexpr std::size_t kMaxChunk = 1 << 30;
  return _write(fd, data, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}
int SysRead(int fd, char* buffer, std::size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(size));
}
int SysClose(int fd) { return _close(fd); }
int SysMakeDir(const std::string& path, int /*mode*/) { return _wmkdir(ToFsPath(path).c_str()); }
int SysUmask() { return 0; }

}  // namespace

std::error_code RenameReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(ToFsPath(from).c_str(), ToFsPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return {};
  }
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace kelvo::platform
#else
#include <unistd.h>

namespace kelvo::platform {
namespace {

int SysCreateExclusive(const std::string& path, int mode) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
int SysOpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
ssize_t SysWrite(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t SysRead(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
int SysClose(int fd) { return ::close(fd); }
int SysMakeDir(const std::string& path, int mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode));
}
int SysUmask() {
  // The umask can only be read by setting it; the program has a single thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(mask);
}

}  // namespace

std::error_code RenameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

}  // namespace kelvo::platform
#endif

namespace kelvo::platform {
namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { Close(); }

std::error_code FileDescriptor::WriteAll(std::string_view data) {
  while (!data.empty()) {
    const auto written = SysWrite(fd_, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

tl::expected<std::size_t, std::error_code> FileDescriptor::Read(char* buffer, std::size_t size) {
  for (;;) {
    const auto got = SysRead(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return tl::unexpected(LastError());
  }
}

tl::expected<std::string, std::error_code> FileDescriptor::ReadAll() {
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const auto got = SysRead(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(LastError());
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

std::error_code FileDescriptor::Close() {
  if (fd_ < 0) return {};
  // Retrying close after EINTR could close a descriptor that another open reused.
  const int result = SysClose(Release());
  return result == 0 ? std::error_code() : LastError();
}

tl::expected<FileDescriptor, std::error_code> CreateExclusive(const std::string& path, int mode) {
  const int fd = SysCreateExclusive(path, mode);
  if (fd < 0) return tl::unexpected(LastError());
  return FileDescriptor(fd);
}

tl::expected<FileDescriptor, std::error_code> OpenForReading(const std::string& path) {
  const int fd = SysOpenForReading(path);
  if (fd < 0) return tl::unexpected(LastError());
  return FileDescriptor(fd);
}

std::error_code MakeDir(const std::string& path, int mode) {
  return SysMakeDir(path, mode) == 0 ? std::error_code() : LastError();
}

int ModeAfterUmask(int mode) { return mode & ~SysUmask(); }

}  // namespace kelvo::platform
