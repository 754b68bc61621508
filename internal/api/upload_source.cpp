/*
 * Supplies an upload's bytes from standard input, when the path is the standard-stream name, or
 * from a file opened in binary mode, and counts what Read hands out. Open records a regular file's
 * size, and Read checks that size so that a file ending short of it fails instead of sending a
 * truncated upload.
 */
#include "internal/api/upload_source.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "internal/platform/console.h"
#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"

namespace kelvo::api {

Result<UploadSource> UploadSource::Open(std::string_view path) {
  UploadSource source;
  source.path_ = std::string(path);
  if (path == kStandardStream) {
    source.stream_ = &platform::BinaryStandardInput();
    return source;
  }
  Result<platform::FileInfo> info = platform::FileStatus(source.path_);
  if (info && info->kind == platform::FileKind::kDirectory) {
    return Fail(fmt::format("open {}: {}", path,
                            std::make_error_code(std::errc::is_a_directory).message()));
  }
  // errno is cleared so the failed open reports only what this open set, and EIO's text is used
  // when the stream left errno at zero.
  errno = 0;
  source.file_ = std::make_unique<std::ifstream>(platform::ToFsPath(path), std::ios::binary);
  if (!source.file_->is_open()) {
    const int code = errno != 0 ? errno : EIO;
    return Fail(fmt::format("open {}: {}", path, std::generic_category().message(code)));
  }
  // Only regular files get a size; for pipes and devices size_ stays empty and Read never checks
  // for a short end.
  if (info && info->kind == platform::FileKind::kRegular) source.size_ = info->size;
  source.stream_ = source.file_.get();
  return source;
}

Result<std::size_t> UploadSource::Read(char* buffer, std::size_t length) {
  std::size_t got = 0;
  if (!file_) {
    // Standard input goes on as its data comes: a pipe's writer may pause between pieces.
    const long n = platform::ReadStandardInput(buffer, length);
    if (n < 0) return Fail(fmt::format("read standard input: {}", std::strerror(errno)));
    got = static_cast<std::size_t>(n);
  } else if (*stream_) {
    stream_->read(buffer, static_cast<std::streamsize>(length));
    if (stream_->bad()) return Fail(fmt::format("read {}: input/output error", path_));
    got = static_cast<std::size_t>(stream_->gcount());
  }
  read_ += got;
  // Example: a 1000-byte file cut to 400 and read in 300-byte pieces gives 300 and 100, then 0
  // with read_ at 400, which is below 1000, so this call fails.
  if (got == 0 && size_ && read_ < *size_) {
    return Fail(fmt::format("{} ended after {} of its {} bytes: it changed while being sent", path_,
                            read_, *size_));
  }
  return got;
}

}  // namespace kelvo::api
