// Disk images as folders. A session whose user name asks for it (see FTPSession::User)
// sees D64, D71, D81, DNP and T64 files as folders of the files the image holds, read from
// the image's own directory; nothing inside an image can be changed.

#include "internal/sim/ftp_session.h"  // first: <utility> before the Asio headers

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "internal/platform/fs_path.h"
#include "internal/util/ascii.h"

namespace kelvo::sim {
namespace fs = std::filesystem;
using cbm::ImageDirectory;
using cbm::ImageEntry;
using cbm::ImageFileType;
using cbm::ImageKindOfName;
using cbm::MemberName;  // a file inside an image is listed as "game.prg"
using cbm::ReadImageDirectory;
using cbm::ReadImageFile;

namespace {

// The largest image there is: a DNP of 255 tracks.
constexpr std::uint64_t kMaxImageBytes = 255ull * 65536;

bool Listable(const ImageEntry& entry) {
  return entry.type != ImageFileType::kDir && entry.type != ImageFileType::kCbm;
}

struct OpenedImage {
  std::vector<std::uint8_t> bytes;
  ImageDirectory directory;
};

Result<OpenedImage> ReadImage(const Storage& storage, const fs::path& host, ImageKind kind) {
  Result<StorageFile> file = storage.OpenFile(host);
  if (!file) return tl::unexpected(file.error());
  if (file->size > kMaxImageBytes) return Fail("disk image too large");
  auto content = file->fd.ReadAll();
  if (!content) return Fail(content.error().message());
  OpenedImage image;
  image.bytes.assign(content->begin(), content->end());
  Result<ImageDirectory> directory = ReadImageDirectory(image.bytes, kind);
  if (!directory) return Fail("unreadable disk image: " + directory.error());
  image.directory = std::move(*directory);
  return image;
}

const ImageEntry* FindMember(const ImageDirectory& directory, std::string_view name) {
  for (const ImageEntry& entry : directory.entries) {
    if (Listable(entry) && EqualsIgnoringAsciiCase(MemberName(entry), name)) return &entry;
  }
  return nullptr;
}

// The first element of `host` (under `root`) that is a disk image file, and how many
// elements follow it; `image` is empty when no image is on the way.
struct ImageOnTheWay {
  fs::path image;
  ImageKind kind = ImageKind::kD64;
  std::size_t rest = 0;
};
ImageOnTheWay FindImage(const fs::path& root, const fs::path& host) {
  std::vector<fs::path> parts;
  for (const fs::path& part : host.lexically_relative(root)) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  fs::path walked = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    walked /= parts[i];
    std::error_code ec;
    fs::file_status status = fs::status(walked, ec);
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) break;
    std::optional<ImageKind> kind = ImageKindOfName(platform::FromFsPath(parts[i]));
    if (!kind) break;
    return ImageOnTheWay{walked, *kind, parts.size() - i - 1};
  }
  return {};
}

}  // namespace

Result<VirtualEntry> FTPSession::Lookup(std::string_view arg, bool as_folder) const {
  std::string device = Storage::Normalize(arg, cwd_);
  Result<fs::path> host = storage_.Resolve(device);
  if (!host) return tl::unexpected(host.error());
  ImageOnTheWay image;
  if (image_view_ != ImageView::kFiles) image = FindImage(storage_.root(), *host);
  // Shown both ways, an image named by itself is the file unless a folder is wanted.
  if (image.rest == 0 && image_view_ == ImageView::kBoth && !as_folder) image.image.clear();
  if (image.image.empty()) {
    Result<StorageEntry> entry = storage_.Stat(device);
    if (!entry) return tl::unexpected(entry.error());
    Result<std::string> path = storage_.DevicePath(*host);
    if (!path) return tl::unexpected(path.error());
    return VirtualEntry{std::move(*entry), std::move(*path), *host, std::nullopt, ""};
  }
  if (image.rest > 1) return Fail("no such file or folder");
  Result<std::string> image_path = storage_.DevicePath(image.image);
  Result<StorageEntry> image_entry =
      image_path.and_then([&](const std::string& path) { return storage_.Stat(path); });
  if (!image_entry) return tl::unexpected(image_entry.error());
  VirtualEntry found{*image_entry, *image_path, image.image, image.kind, ""};
  found.entry.is_dir = true;
  found.entry.size = 0;
  if (image.rest == 0) return found;

  Result<OpenedImage> opened = ReadImage(storage_, image.image, image.kind);
  if (!opened) return tl::unexpected(opened.error());
  const ImageEntry* member = FindMember(opened->directory, platform::FromFsPath(host->filename()));
  if (!member) return Fail("no such file or folder");
  found.member = MemberName(*member);
  found.device_path += "/" + found.member;
  found.entry = StorageEntry{found.member, false, member->size, image_entry->modified};
  return found;
}

bool FTPSession::InsideImage(std::string_view arg) const {
  if (image_view_ == ImageView::kFiles) return false;
  Result<fs::path> host = storage_.Resolve(arg, cwd_);
  if (!host) return false;
  ImageOnTheWay image = FindImage(storage_.root(), *host);
  return !image.image.empty() && image.rest > 0;
}

Result<std::vector<StorageEntry>> FTPSession::ListFolder(const VirtualEntry& folder) const {
  if (folder.image) {
    Result<OpenedImage> opened = ReadImage(storage_, folder.host, *folder.image);
    if (!opened) return tl::unexpected(opened.error());
    std::vector<StorageEntry> entries;
    // In the disk's own order, as a drive lists it.
    for (const ImageEntry& entry : opened->directory.entries) {
      if (!Listable(entry)) continue;
      entries.push_back({MemberName(entry), false, entry.size, folder.entry.modified});
    }
    return entries;
  }
  Result<std::vector<StorageEntry>> listed = storage_.List(folder.device_path);
  if (!listed || image_view_ == ImageView::kFiles) return listed;
  std::vector<StorageEntry> entries;
  for (StorageEntry& entry : *listed) {
    const bool image = !entry.is_dir && ImageKindOfName(entry.name).has_value();
    if (image && image_view_ == ImageView::kBoth) entries.push_back(entry);  // the file first
    if (image) {
      entry.is_dir = true;
      entry.size = 0;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<std::string> FTPSession::ReadMember(const VirtualEntry& file) const {
  Result<OpenedImage> opened = ReadImage(storage_, file.host, *file.image);
  if (!opened) return tl::unexpected(opened.error());
  const ImageEntry* member = FindMember(opened->directory, file.member);
  if (!member) return Fail("no such file");
  return ReadImageFile(opened->bytes, *file.image, *member);
}

asio::awaitable<std::optional<fs::path>> FTPSession::ResolveWritable(const std::string& arg,
                                                                     int code) {
  if (!arg.empty() && InsideImage(arg)) {
    co_await Reply(fmt::format("{} Disk images are read-only.", code));
    co_return std::nullopt;
  }
  co_return co_await ResolveArg(arg);
}

}  // namespace kelvo::sim
