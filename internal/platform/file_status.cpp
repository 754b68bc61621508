#include "internal/platform/file_status.h"

#include <filesystem>
#include <system_error>

#include "internal/platform/fs_path.h"

namespace kelvo::platform {
namespace fs = std::filesystem;

Result<FileInfo> FileStatus(const std::string& path) {
  const fs::path native = ToFsPath(path);
  std::error_code ec;
  const fs::file_status status = fs::status(native, ec);
  if (status.type() == fs::file_type::not_found) return FileInfo{};
  if (ec) return Wrap("stat " + path, ec.message());

  FileInfo info;
  switch (status.type()) {
    case fs::file_type::regular:
      info.kind = FileKind::kRegular;
      info.size = fs::file_size(native, ec);
      if (ec) return Wrap("stat " + path, ec.message());
      break;
    case fs::file_type::directory:
      info.kind = FileKind::kDirectory;
      break;
    default:
      info.kind = FileKind::kOther;
      break;
  }
  return info;
}

Result<bool> IsSymbolicLink(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(ToFsPath(path), ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) return Wrap("lstat " + path, ec.message());
  return status.type() == fs::file_type::symlink;
}

Result<bool> Exists(const std::string& path) {
  Result<FileInfo> info = FileStatus(path);
  if (!info) return tl::unexpected(info.error());
  return info->kind != FileKind::kNotFound;
}

}  // namespace kelvo::platform
