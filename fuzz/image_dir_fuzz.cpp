// The directory reader for disk and tape images, as kelvo-sim's FTP service runs it on
// every image a client enters and kelvo on every image it lists. Random bytes rarely have
// an image's exact size, so the input is laid over a freshly formatted disk from its header
// on (where the name, BAM and directory are), or taken whole as a tape.
//
// Input: one byte choosing the kind, then the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "internal/api/files_ftp_images.h"
#include "internal/cbm/disk_image.h"
#include "internal/cbm/image_dir.h"
#include "internal/output/json_writer.h"

namespace {

using kelvo::cbm::DiskFormat;
using kelvo::cbm::ImageKind;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "image_dir_fuzz: %s\n", what);
  std::abort();
}

struct Layout {
  ImageKind kind;
  DiskFormat format;
  int tracks, header_track, header_sector;
};

constexpr Layout kLayouts[] = {
    {ImageKind::kD64, DiskFormat::kD64, 35, 18, 0}, {ImageKind::kD64, DiskFormat::kD64, 40, 18, 0},
    {ImageKind::kD71, DiskFormat::kD71, 70, 18, 0}, {ImageKind::kD81, DiskFormat::kD81, 80, 40, 0},
    {ImageKind::kDNP, DiskFormat::kDNP, 1, 1, 0},
};

void ReadAll(std::span<const std::uint8_t> image, ImageKind kind) {
  auto dir = kelvo::cbm::ReadImageDirectory(image, kind);
  if (!dir) return;
  // `fs ls` of an image prints this document; every directory must have one.
  auto json = kelvo::output::EncodeJSON(kelvo::api::ImageDirectoryValue("/x.d64", *dir));
  Check(json.has_value(), "a directory without a JSON form");
  Check(kelvo::api::ImageDirectoryRows(*dir).size() == dir->entries.size(), "a row lost");
  // A client reads one file at a time; a few per input keep the runs quick.
  for (std::size_t i = 0; i < dir->entries.size() && i < 16; ++i) {
    auto file = kelvo::cbm::ReadImageFile(image, kind, dir->entries[i]);
    if (file) Check(file->size() <= image.size() + 2, "a file larger than its image");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t choice = data[0] % (std::size(kLayouts) + 1);
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (choice == std::size(kLayouts)) {
    ReadAll(rest, ImageKind::kT64);
    return 0;
  }
  const Layout& layout = kLayouts[choice];
  std::vector<std::uint8_t> image = kelvo::cbm::FormatDiskImage(layout.format, layout.tracks, "");
  const std::size_t at =
      kelvo::cbm::SectorOffset(layout.format, layout.header_track, layout.header_sector);
  for (std::size_t i = 0; i < rest.size() && at + i < image.size(); ++i) image[at + i] = rest[i];
  ReadAll(image, layout.kind);
  return 0;
}
