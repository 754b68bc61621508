/*
 * Writes to a target path either through a temporary file beside it, placed by TempFile::CommitTo,
 * or directly when the path exists as something other than a regular file. Open picks the route
 * and records the final path and the mode to keep. Write and Commit then go to whichever of temp_
 * or direct_ is set; after a successful Open exactly one of them is.
 */
#include "internal/platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"

namespace kelvo::platform {
namespace {

std::string SystemError(std::string_view step, std::string_view path) {
  // Reads errno at the moment it is called, so it must come straight after the failing call.
  return fmt::format("{} {}: {}", step, path, std::strerror(errno));
}

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::Open(const std::string& path, LinkRule links) {
  AtomicFileWriter writer;
  writer.path_ = path;
  if (links == LinkRule::kRefuse) {
    // With kRefuse the link check runs before FileStatus, so a dangling link is refused as well.
    if (Result<bool> link = IsSymbolicLink(path); !link) {
      return tl::unexpected(link.error());
    } else if (*link) {
      return Fail(fmt::format("{} is a symbolic link; kelvo does not write through it", path));
    }
  }
  Result<FileInfo> info = FileStatus(path);
  if (!info) return tl::unexpected(info.error());
  // An existing entry that is neither regular nor absent is opened with truncation and written in
  // place.
  if (info->kind != FileKind::kRegular && info->kind != FileKind::kNotFound) {
    writer.direct_ =
        std::make_unique<std::ofstream>(ToFsPath(path), std::ios::binary | std::ios::trunc);
    if (!*writer.direct_) return Fail(SystemError("open", path));
    return writer;
  }
  if (info->kind == FileKind::kRegular) {
    std::error_code ec;
    const std::filesystem::path fs_path = ToFsPath(path);
    // Replacing a link would cut it; the file it names is what gets the new content.
    if (std::filesystem::is_symlink(fs_path, ec)) {
      // If canonical fails, path_ stays the link's own path, and the temporary file is committed
      // there.
      std::filesystem::path resolved = std::filesystem::canonical(fs_path, ec);
      if (!ec) writer.path_ = FromFsPath(resolved);
    }
    std::filesystem::file_status status = std::filesystem::status(fs_path, ec);
    // Only the permission bits are kept; a failed status leaves mode_ empty, as for a new file.
    if (!ec) writer.mode_ = static_cast<int>(status.permissions() & std::filesystem::perms::mask);
  }
  // The temporary file goes in the target's own folder. A bare file name has an empty parent, so
  // "." is used.
  const std::string dir = FromFsPath(ToFsPath(writer.path_).parent_path());
  Result<TempFile> temp = TempFile::Create(dir.empty() ? "." : dir, ".kelvo-download-");
  if (!temp) return tl::unexpected(temp.error());
  writer.temp_ = std::make_unique<TempFile>(std::move(*temp));
  return writer;
}

Status AtomicFileWriter::Write(std::string_view data) {
  if (temp_) return temp_->Write(data);
  direct_->write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!*direct_) return Fail(SystemError("write", path_));
  return {};
}

Status AtomicFileWriter::Commit() {
  if (temp_) return temp_->CommitTo(path_, mode_);
  direct_->close();
  if (!*direct_) return Fail(SystemError("close", path_));
  return {};
}

}  // namespace kelvo::platform
