#include "internal/api/download_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "internal/api/upload_source.h"
#include "internal/platform/console.h"
#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"

namespace kelvo::api {
namespace {

std::string SystemError(std::string_view step, std::string_view path) {
  return fmt::format("{} {}: {}", step, path, std::strerror(errno));
}

}  // namespace

Result<DownloadTarget> DownloadTarget::Open(std::string_view local_path) {
  DownloadTarget target;
  target.path_ = std::string(local_path);
  if (local_path == kStandardStream) {
    target.stdout_ = true;
    return target;
  }
  Result<platform::FileInfo> info = platform::FileStatus(target.path_);
  if (!info) return tl::unexpected(info.error());
  if (info->kind == platform::FileKind::kRegular || info->kind == platform::FileKind::kNotFound) {
    std::error_code ec;
    std::filesystem::path fs_path = platform::ToFsPath(local_path);
    // Replacing a link would cut it; the file it names is what gets the new content.
    if (info->kind == platform::FileKind::kRegular && std::filesystem::is_symlink(fs_path, ec)) {
      std::filesystem::path resolved = std::filesystem::canonical(fs_path, ec);
      if (!ec) target.path_ = platform::FromFsPath(resolved);
    }
    // Writing into the existing file would have kept its permissions; its replacement
    // keeps them too (a private file stays private, a script stays executable).
    if (info->kind == platform::FileKind::kRegular) {
      std::filesystem::file_status status = std::filesystem::status(fs_path, ec);
      if (!ec) target.mode_ = static_cast<int>(status.permissions() & std::filesystem::perms::mask);
    }
    std::string dir = platform::FromFsPath(platform::ToFsPath(target.path_).parent_path());
    Result<platform::TempFile> temp =
        platform::TempFile::Create(dir.empty() ? "." : dir, ".kelvo-download-");
    if (!temp) return tl::unexpected(temp.error());
    target.temp_ = std::make_unique<platform::TempFile>(std::move(*temp));
    return target;
  }
  target.direct_ = std::make_unique<std::ofstream>(platform::ToFsPath(local_path),
                                                   std::ios::binary | std::ios::trunc);
  if (!*target.direct_) return Fail(SystemError("open", local_path));
  return target;
}

Status DownloadTarget::Write(std::string_view data) {
  if (temp_) return temp_->Write(data);
  if (stdout_) {
    if (!platform::WriteStdoutBytes(data)) return Fail(SystemError("write", "standard output"));
    return {};
  }
  direct_->write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!*direct_) return Fail(SystemError("write", path_));
  return {};
}

Status DownloadTarget::Finish() {
  if (temp_) return temp_->CommitTo(path_, mode_);
  if (stdout_) return {};
  direct_->close();
  if (!*direct_) return Fail(SystemError("close", path_));
  return {};
}

}  // namespace kelvo::api
