#include "internal/platform/file_io.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/native_file.h"

namespace kelvo::platform {
namespace {

tl::unexpected<std::string> Failed(std::string_view step, const std::string& path,
                                   const std::error_code& ec) {
  return Wrap(std::string(step) + " " + path, ec.message());
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  auto file = OpenForReading(path);
  if (!file) return Failed("open", path, file.error());
  auto content = file->ReadAll();
  if (!content) return Failed("read", path, content.error());
  return std::move(*content);
}

Status WriteNewFile(const std::string& path, std::string_view content, int mode) {
  auto file = CreateExclusive(path, mode);
  if (!file) return Failed("open", path, file.error());
  std::error_code ec = file->WriteAll(content);
  const std::error_code close_ec = file->Close();
  if (!ec) ec = close_ec;
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(ToFsPath(path), ignored);
    return Failed("write", path, ec);
  }
  return {};
}

Status MakeDirs(const std::string& path, int mode) {
  Result<FileInfo> info = FileStatus(path);
  if (!info) return tl::unexpected(info.error());
  if (info->kind == FileKind::kDirectory) return {};
  if (info->kind != FileKind::kNotFound) {
    return Failed("mkdir", path, std::make_error_code(std::errc::not_a_directory));
  }

  const std::string parent = FromFsPath(ToFsPath(path).parent_path());
  if (!parent.empty() && parent != path) {
    Status made = MakeDirs(parent, mode);
    if (!made) return made;
  }

  const std::error_code ec = MakeDir(path, mode);
  if (ec) {
    // Someone else may have made it meanwhile, or `path` ends in a separator.
    Result<FileInfo> again = FileStatus(path);
    if (again && again->kind == FileKind::kDirectory) return {};
    return Failed("mkdir", path, ec);
  }
  return {};
}

}  // namespace kelvo::platform
