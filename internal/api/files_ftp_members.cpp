// Files inside an image named as fs ls of the image shows them ("HELLO") rather than as the
// device names them ("hello.prg").

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/api/files_ftp_images.h"
#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

// Suffixes the device gives files inside an image; a name already ending in one is the device's
// own name and needs no lookup.
constexpr std::string_view kMemberTypes[] = {".prg", ".seq", ".usr", ".rel", ".del"};

bool HasMemberType(std::string_view name) {
  const std::string lower = ToLowerAscii(name);
  for (std::string_view type : kMemberTypes) {
    // Something must come before the suffix, so ".prg" alone does not count; case is ignored.
    if (lower.size() > type.size() && lower.ends_with(type)) return true;
  }
  return false;
}

}  // namespace

Result<std::string> ResolveImageMember(const Client& client, std::string_view path) {
  std::optional<ImagePath> image = FindImagePath(path);
  // Returned unchanged, without reading the image, when the path does not go into an image, names
  // the image or its folder form, reaches below the first level, or already has a type suffix.
  if (!image || image->inside.empty() || image->inside.find('/') != std::string::npos ||
      HasMemberType(image->inside)) {
    return std::string(path);
  }
  Result<cbm::ImageDirectory> directory = FTPReadImageDirectory(client, *image);
  if (!directory) return tl::unexpected(directory.error());
  std::vector<std::string> matches;
  for (const cbm::ImageEntry& entry : directory->entries) {
    // Directory and CBM entries are skipped, so they never match.
    if (entry.type == cbm::ImageFileType::kDir || entry.type == cbm::ImageFileType::kCbm) continue;
    // The entry's name as listed at power-on is compared ignoring ASCII case, and the device's
    // name for that entry is kept for the result.
    if (EqualsIgnoringAsciiCase(cbm::PowerOnName(entry.name), image->inside)) {
      matches.push_back(cbm::MemberName(entry));
    }
  }
  if (matches.empty()) {
    return Fail(fmt::format("{} holds no file named {}", image->image, image->inside));
  }
  if (matches.size() > 1) {
    return Fail(fmt::format("{} holds {} files named {}; name one as NAME.TYPE ({})", image->image,
                            matches.size(), image->inside, fmt::join(matches, ", ")));
  }
  return fmt::format("{}/{}", image->image, matches.front());
}

}  // namespace kelvo::api
