#pragma once

// Empty, formatted Commodore disk images as the device's create_d64/d71/d81/dnp write them:
// the image at its full size, all zero but for the header with the disk name, the block
// availability map (BAM) and the first, empty directory sector. Layouts are those of the
// 1541 (D64, 35 to 41 tracks), 1571 (D71), 1581 (D81) and CMD native partitions (DNP,
// 1 to 255 tracks of 256 sectors).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvo::cbm {

enum class DiskFormat { kD64, kD71, kD81, kDNP };

inline constexpr std::size_t kSectorSize = 256;

// Sectors on `track` (1-based): D64 21 down to 17 (tracks 36 to 41 have 17), D71 tracks 36
// to 70 repeat 1 to 35, D81 40, DNP 256.
int SectorsOnTrack(DiskFormat format, int track);

// The image's size in bytes. `tracks` counts for D64 (35..41) and DNP (1..255) only.
std::size_t DiskImageSize(DiskFormat format, int tracks);

// Byte offset of track/sector in an image of `format`.
std::size_t SectorOffset(DiskFormat format, int track, int sector);

// A freshly formatted image. `name` is upper-cased; what follows a comma is the two-letter
// disk ID (left as shifted spaces when not given), and the name is cut at 16 characters.
// `tracks` must be in the format's range (the caller checks it).
std::vector<std::uint8_t> FormatDiskImage(DiskFormat format, int tracks, std::string_view name);

}  // namespace kelvo::cbm
