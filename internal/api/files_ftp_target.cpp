/*
 * Works out the device path a sent file lands on. FTPPlaceInFolder trims trailing slashes from the
 * target and takes a bare "/" as a folder without asking. Otherwise it lets a whole image path
 * stand as a file, or asks the device over a fresh FTP connection whether the path is a folder. It
 * then returns the target unchanged, refuses a slash-ended non-folder, or appends the name.
 * FTPPlaceAllInFolder resolves only the first name that way and reuses its folder prefix for the
 * rest, so one look-up serves every name.
 */
#include "internal/api/files_ftp_target.h"

#include <fmt/format.h>

#include "internal/api/files_ftp_images.h"
#include "internal/api/files_ftp_internal.h"

namespace kelvo::api {

Result<std::string> FTPPlaceInFolder(const Client& client, std::string_view target,
                                     std::string_view name) {
  std::string_view folder = target;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // A bare "/" loses nothing to the trim, so it needs its own comparison to count as slash-ended.
  const bool slash = folder.size() != target.size() || target == "/";
  bool is_folder = slash && folder == "/";
  if (!is_folder) {
    const std::optional<ImagePath> image = FindImagePath(folder);
    // An image found with an empty inside part, named without a trailing slash, is taken as the
    // file itself and costs no connection.
    if (!slash && image && image->inside.empty()) return std::string(target);
    Result<std::unique_ptr<ftp::Conn>> conn = internal::DialFTP(client);
    if (!conn) return tl::unexpected(conn.error());
    Result<bool> asked = (*conn)->IsFolder(folder);
    (*conn)->Quit();
    if (!asked)
      return tl::unexpected(fmt::format("failed to look at {}: {}", folder, asked.error()));
    is_folder = *asked;
  }
  if (!is_folder) {
    if (!slash) return std::string(target);
    return Fail(
        fmt::format("{} is not a folder on the device (a trailing / names a folder)", folder));
  }
  if (name.empty() || name == "." || name == "..") {
    return Fail(fmt::format("{} is a folder; give the file's name in it", folder));
  }
  // Folder "/USB0" with name "game.prg" gives "/USB0/game.prg"; the root case avoids "//game.prg".
  return folder == "/" ? fmt::format("/{}", name) : fmt::format("{}/{}", folder, name);
}

Result<std::vector<std::string>> FTPPlaceAllInFolder(const Client& client, std::string_view folder,
                                                     const std::vector<std::string>& names) {
  std::vector<std::string> placed;
  if (names.empty()) return placed;
  // The forced slash makes a non-folder an error instead of being returned as a file path.
  const std::string slashed =
      folder.ends_with('/') ? std::string(folder) : fmt::format("{}/", folder);
  Result<std::string> first = FTPPlaceInFolder(client, slashed, names.front());
  if (!first) return tl::unexpected(first.error());
  // The folder is known now; the others only join it.
  const std::string inside = first->substr(0, first->size() - names.front().size());
  // Any bad name fails the whole call, so callers never get a partial list.
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == "..") {
      return Fail(
          fmt::format("{} names no file to put in {}", name.empty() ? "\"\"" : name, folder));
    }
    placed.push_back(inside + name);
  }
  return placed;
}

}  // namespace kelvo::api
