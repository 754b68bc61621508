/*
 * Finds a disk or tape image element inside a device path and reads such images over FTP.
 * FindImagePath splits a cleaned path at its first image-named element that holds no wildcard.
 * GoesIntoImage and ReaderFor use the result to switch to kImageFolderUser for paths inside an
 * image. FTPReadImageDirectory reads the whole image under a size limit with FTPReadFile, parses
 * its directory, and the row and value builders turn that directory into table rows or a Record.
 */
#include "internal/api/files_ftp_images.h"

#include <utility>

#include <fmt/format.h>

#include "internal/api/files_ftp_internal.h"

namespace kelvo::api {

// Suppose "disk" is an element that ImageKindOfName recognizes. For "/SD/disk/prog", image is
// "/SD/disk", inside is "prog" and into is true. For "/SD/disk/", inside is empty but the trailing
// slash makes into true. For "/SD/disk", into is false.
std::optional<ImagePath> FindImagePath(std::string_view path) {
  // Cleaning drops a trailing "/" or "/.", which is what asks for the folder form.
  const bool folder_form = path.ends_with('/') || path.ends_with("/.");
  const std::string clean = internal::CleanSlashPath(path);
  // The leading slash is skipped so that the first element is not empty.
  std::size_t start = clean.starts_with('/') ? 1 : 0;
  while (start < clean.size()) {
    const std::size_t slash = clean.find('/', start);
    const std::size_t end = slash == std::string::npos ? clean.size() : slash;
    const std::string_view element = std::string_view(clean).substr(start, end - start);
    std::optional<cbm::ImageKind> kind = cbm::ImageKindOfName(element);
    // A wildcard may match images and folders alike; the device decides what it names.
    if (kind && element.find_first_of("*?") == std::string_view::npos) {
      ImagePath found{clean.substr(0, end), *kind, false, ""};
      if (end < clean.size()) found.inside = clean.substr(end + 1);
      found.into = folder_form || !found.inside.empty();
      return found;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return std::nullopt;
}

bool GoesIntoImage(std::string_view path) {
  std::optional<ImagePath> image = FindImagePath(path);
  return image && image->into;
}

// Copies the client unchanged, except that a path going into an image logs in as kImageFolderUser.
Client ReaderFor(const Client& client, std::string_view path) {
  Client reader = client;
  if (GoesIntoImage(path)) reader.FTPUser = std::string(kImageFolderUser);
  return reader;
}

// Reads a whole remote file into memory. It refuses the file as soon as either the announced size
// or the bytes received so far exceed limit, and an interruption is returned without a wrap.
Result<std::vector<std::uint8_t>> FTPReadFile(const Client& client, std::string_view path,
                                              std::uint64_t limit) {
  auto conn = internal::DialFTP(client);
  if (!conn) return tl::unexpected(conn.error());
  // Declared after the connection, which it needs until it is gone.
  Result<std::unique_ptr<ftp::Transfer>> transfer = (*conn)->Retr(path);
  if (!transfer && transfer.error() == ftp::kInterrupted) return Fail(transfer.error());
  if (!transfer) return Wrap("FTP download failed", transfer.error());
  const std::string too_large = fmt::format("{} is larger than {} bytes", path, limit);
  std::optional<std::uint64_t> announced = (*transfer)->announced_size();
  if (announced && *announced > limit) return Fail(too_large);

  std::vector<std::uint8_t> bytes;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    Result<std::size_t> n = (*transfer)->Read(buffer);
    if (!n && n.error() == ftp::kInterrupted) return Fail(n.error());
    if (!n) return Wrap("FTP download failed", n.error());
    if (*n == 0) break;
    // Comparing against limit - bytes.size() cannot overflow, because bytes.size() never exceeds
    // limit here. Example: with limit 100 and 90 bytes held, a read of 20 bytes fails, while a
    // read of 10 is kept.
    if (*n > limit - bytes.size()) return Fail(too_large);
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  if (Status closed = (*transfer)->Close(); !closed) {
    return Wrap("FTP download failed", closed.error());
  }
  // A transfer that ends short of the announced size is reported as an error, even after a clean
  // Close.
  if (announced && bytes.size() < *announced) {
    return Wrap("FTP download failed",
                fmt::format("the transfer ended after {} of the {} bytes announced", bytes.size(),
                            *announced));
  }
  return bytes;
}

Result<cbm::ImageDirectory> FTPReadImageDirectory(const Client& client, const ImagePath& image) {
  // The limit is the largest size the parser accepts for this kind of image.
  Result<std::vector<std::uint8_t>> bytes =
      FTPReadFile(client, image.image, cbm::MaxImageSize(image.kind));
  if (!bytes) return tl::unexpected(bytes.error());
  Result<cbm::ImageDirectory> directory = cbm::ReadImageDirectory(*bytes, image.kind);
  if (!directory) {
    return Wrap(
        fmt::format("{} is no readable {} image", image.image, cbm::ImageKindName(image.kind)),
        directory.error());
  }
  return directory;
}

// A "*" is put before the type name of an entry that is not closed, and a "<" after that of a
// locked one.
std::string EntryTypeText(const cbm::ImageEntry& entry) {
  return fmt::format("{}{}{}", entry.closed ? "" : "*", cbm::ImageFileTypeName(entry.type),
                     entry.locked ? "<" : "");
}

std::vector<std::vector<std::string>> ImageDirectoryRows(const cbm::ImageDirectory& directory) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(directory.entries.size());
  for (const cbm::ImageEntry& entry : directory.entries) {
    // Each row holds the block count, the name and the type text, in that order.
    rows.push_back(
        {fmt::format("{}", entry.blocks), cbm::PowerOnName(entry.name), EntryTypeText(entry)});
  }
  return rows;
}

Value ImageDirectoryValue(std::string_view path, const cbm::ImageDirectory& directory) {
  List entries;
  entries.reserve(directory.entries.size());
  for (const cbm::ImageEntry& entry : directory.entries) {
    entries.emplace_back(Record{{{"Name", cbm::PowerOnName(entry.name)},
                                 {"Type", cbm::ImageFileTypeName(entry.type)},
                                 {"Blocks", entry.blocks},
                                 {"Closed", entry.closed},
                                 {"Locked", entry.locked}}});
  }
  // A tape has no ID and no free blocks: null, not an empty text and a zero.
  const bool tape = directory.kind == cbm::ImageKind::kT64;
  return Value(Record{{{"Path", path},
                       {"Kind", cbm::ImageKindName(directory.kind)},
                       {"DiskName", cbm::PowerOnName(directory.disk_name)},
                       {"DiskID", tape ? Value() : Value(cbm::PowerOnName(directory.disk_id))},
                       {"Entries", std::move(entries)},
                       {"BlocksFree", tape ? Value() : Value(directory.blocks_free)}}});
}

}  // namespace kelvo::api
