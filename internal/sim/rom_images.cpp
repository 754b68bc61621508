/*
 * Loads the three ROM images named kernal, basic and chargen, in that order, into one RomImages.
 * For each image, FindImage picks the first of the bare name, .rom and .bin that exists, and
 * ReadImage reads that file and copies it into its array only when the size matches exactly. The
 * first failure stops the load and is returned unchanged, so an empty folder reports only the
 * kernal as missing. On success the images are handed out as shared and const.
 */
#include "internal/sim/rom_images.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "internal/platform/file_io.h"
#include "internal/platform/file_status.h"
#include "internal/platform/path_rules.h"

namespace kelvo::sim {
namespace {

// The first of NAME, NAME.rom and NAME.bin that is in `folder`.
Result<std::string> FindImage(const std::string& folder, std::string_view name) {
  for (std::string_view suffix : {"", ".rom", ".bin"}) {
    const std::string path = platform::JoinPath({folder, fmt::format("{}{}", name, suffix)});
    Result<platform::FileInfo> info = platform::FileStatus(path);
    // A status error stops the search at once instead of trying the next suffix; any kind other
    // than kNotFound counts as found.
    if (!info) return tl::unexpected(info.error());
    if (info->kind != platform::FileKind::kNotFound) return path;
  }
  return Fail(fmt::format("no {0} image in {1}: name it {0}, {0}.rom or {0}.bin", name, folder));
}

Status ReadImage(const std::string& folder, std::string_view name, std::string_view title,
                 std::span<std::uint8_t> image) {
  Result<std::string> path = FindImage(folder, name);
  if (!path) return tl::unexpected(path.error());
  Result<std::string> bytes = platform::ReadFile(*path);
  if (!bytes) return Wrap(fmt::format("cannot read {}", *path), bytes.error());
  // The size must equal the array's exactly: an 8191-byte basic is refused against 8192, and so is
  // an 8192-byte chargen against 4096.
  if (bytes->size() != image.size()) {
    return Fail(fmt::format("{} is {} bytes: a {} image is {} bytes", *path, bytes->size(), title,
                            image.size()));
  }
  std::transform(bytes->begin(), bytes->end(), image.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  return {};
}

}  // namespace

Result<std::shared_ptr<const RomImages>> ReadRomImages(const std::string& folder) {
  auto roms = std::make_shared<RomImages>();
  for (const auto& [name, title, image] :
       {std::tuple{"kernal", "KERNAL", std::span<std::uint8_t>(roms->kernal)},
        std::tuple{"basic", "BASIC", std::span<std::uint8_t>(roms->basic)},
        std::tuple{"chargen", "character", std::span<std::uint8_t>(roms->chargen)}}) {
    if (Status read = ReadImage(folder, name, title, image); !read) {
      return tl::unexpected(read.error());
    }
  }
  // The images are complete here, so they are converted to const for sharing.
  return std::shared_ptr<const RomImages>(std::move(roms));
}

}  // namespace kelvo::sim
