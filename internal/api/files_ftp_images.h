#pragma once

// Disk and tape images on the device's storage. A device path can name an image file
// ("/USB0/games.d64"), the image as a folder ("/USB0/games.d64/") or a file inside it
// ("/USB0/games.d64/elite.prg"); the device shows the last two only to the FTP user
// kImageFolderUser. An image's own directory (disk name, ID, blocks free) is read here from
// the image's bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/client.h"
#include "internal/cbm/image_dir.h"
#include "internal/util/value.h"
#include "internal/util/result.h"

namespace kelvo::api {

// The user name for which the device lists D64, D71, D81, DNP and T64 files as folders of the
// files they hold.
inline constexpr std::string_view kImageFolderUser = "dirs";

struct ImagePath {
  std::string image;  // the image file's device path, cleaned: "/USB0/games.d64"
  cbm::ImageKind kind = cbm::ImageKind::kD64;
  // The path goes on past the image: its folder form ("/USB0/games.d64/") or a file inside.
  bool into = false;
  std::string inside;  // what follows the image, "" for the image and its folder form
};

// The first element of `path` named as an image (".d64", ".d71", ".d81", ".dnp", ".t64" in
// any case, no wildcards), or nothing. "." and ".." elements are resolved first; a trailing
// "/" or "/." after the image asks for its folder form.
std::optional<ImagePath> FindImagePath(std::string_view path);

// True when `path` goes into an image, which only kImageFolderUser sees.
bool GoesIntoImage(std::string_view path);

// The client to read `path` with: `client` logged in as kImageFolderUser when the path goes
// into an image, `client` unchanged otherwise.
Client ReaderFor(const Client& client, std::string_view path);

// The whole content of a device file, refused once it passes `limit` bytes (before the
// transfer when the device announces a larger size).
Result<std::vector<std::uint8_t>> FTPReadFile(const Client& client, std::string_view path,
                                              std::uint64_t limit);

// The directory of the image at `image.image`, read from its bytes, which are fetched with the
// client's own login (which sees the image as a file). Fails for a file larger than any image
// of its kind and for one whose directory cannot be read.
Result<cbm::ImageDirectory> FTPReadImageDirectory(const Client& client, const ImagePath& image);

// The device path of the file inside an image that `path` names: unchanged when its last
// part is already the device's name for it ("hello.prg") or the path does not go into an
// image; else the one file whose name fs ls of the image shows as that part, in any case
// ("HELLO" or "hello" for the device's "hello.prg"). The image's directory is read for it.
// Fails when no file, or more than one, is shown by that name.
Result<std::string> ResolveImageMember(const Client& client, std::string_view path);

// An entry's type as a directory listing shows it: "PRG", "*SEQ" for a file never closed,
// "PRG<" for a locked one.
std::string EntryTypeText(const cbm::ImageEntry& entry);

// The rows of a directory table: blocks, name, type.
std::vector<std::vector<std::string>> ImageDirectoryRows(const cbm::ImageDirectory& directory);

// The directory as data: Path, Kind, DiskName, DiskID, Entries (Name, Type, Blocks, Closed,
// Locked each) and BlocksFree, in that order.
Value ImageDirectoryValue(std::string_view path, const cbm::ImageDirectory& directory);

}  // namespace kelvo::api
