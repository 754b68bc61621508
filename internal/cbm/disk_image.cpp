#include "internal/cbm/disk_image.h"

#include <algorithm>

#include "internal/util/ascii.h"

namespace kelvo::cbm {
namespace {

constexpr std::uint8_t kShiftedSpace = 0xA0;

// The name block of a header: 16 name bytes, 2 shifted spaces, the 2-byte ID, a shifted
// space, the 2-byte DOS type and shifted spaces to `length` (27 on 1541 and 1571 disks,
// 25 on the others).
void WriteNameBlock(std::uint8_t* at, std::string_view name, std::string_view dos_type,
                    std::size_t length) {
  std::fill(at, at + length, kShiftedSpace);
  at[21] = static_cast<std::uint8_t>(dos_type[0]);
  at[22] = static_cast<std::uint8_t>(dos_type[1]);
  name = name.substr(0, name.find('\0'));
  std::string_view id;
  if (const std::size_t comma = name.find(','); comma != std::string_view::npos) {
    id = name.substr(comma + 1, 2);
    name = name.substr(0, comma);
  }
  auto upper = [](char c) { return static_cast<std::uint8_t>(ToUpperAscii(c)); };
  for (std::size_t i = 0; i < std::min<std::size_t>(name.size(), 16); ++i) at[i] = upper(name[i]);
  for (std::size_t i = 0; i < id.size(); ++i) at[18 + i] = upper(id[i]);
}

// One BAM entry of a 1541/1571/1581: the free count, then a bitmap with sector 0 in bit 0
// of the first byte; a set bit is a free sector. Sectors below `used_below` stay allocated.
void WriteCbmEntry(std::uint8_t* count, std::uint8_t* bitmap, int sectors, int used_below) {
  int free = 0;
  for (int sector = used_below; sector < sectors; ++sector) {
    bitmap[sector / 8] |= static_cast<std::uint8_t>(1u << (sector % 8));
    ++free;
  }
  *count = static_cast<std::uint8_t>(free);
}

// 1541 and 1571: header and BAM at 18/0, directory from 18/1. The 1571 keeps the free
// counts of its second side at 18/0 $DD.. and their bitmaps at 53/0, and reserves track 53.
void Format1541(std::vector<std::uint8_t>& image, DiskFormat format, std::string_view name) {
  std::uint8_t* bam = &image[SectorOffset(format, 18, 0)];
  bam[0] = 18;
  bam[1] = 1;
  bam[2] = 0x41;  // 'A'
  bam[3] = format == DiskFormat::kD71 ? 0x80 : 0x00;
  for (int track = 1; track <= 35; ++track) {
    WriteCbmEntry(&bam[4 * track], &bam[4 * track + 1], SectorsOnTrack(format, track),
                  track == 18 ? 2 : 0);
  }
  WriteNameBlock(&bam[0x90], name, "2A", 27);
  if (format == DiskFormat::kD71) {
    std::uint8_t* bam2 = &image[SectorOffset(format, 53, 0)];
    for (int track = 36; track <= 70; ++track) {
      const int sectors = SectorsOnTrack(format, track);
      WriteCbmEntry(&bam[0xDD + track - 36], &bam2[3 * (track - 36)], sectors,
                    track == 53 ? sectors : 0);
    }
  }
  image[SectorOffset(format, 18, 1) + 1] = 0xFF;
}

// 1581: header at 40/0, BAM for tracks 1-40 at 40/1 and 41-80 at 40/2, directory from 40/3.
void Format1581(std::vector<std::uint8_t>& image, std::string_view name) {
  const DiskFormat format = DiskFormat::kD81;
  std::uint8_t* header = &image[SectorOffset(format, 40, 0)];
  header[0] = 40;
  header[1] = 3;
  header[2] = 0x44;  // 'D'
  WriteNameBlock(&header[4], name, "3D", 25);
  for (int side = 0; side < 2; ++side) {
    std::uint8_t* bam = &image[SectorOffset(format, 40, 1 + side)];
    bam[0] = side == 0 ? 40 : 0;
    bam[1] = side == 0 ? 2 : 0xFF;
    bam[2] = 0x44;
    bam[3] = 0xBB;  // 'D' inverted
    bam[4] = header[0x16];
    bam[5] = header[0x17];
    bam[6] = 0xC0;  // verify on, check header CRC
    for (int i = 0; i < 40; ++i) {
      const int track = side * 40 + i + 1;
      WriteCbmEntry(&bam[0x10 + 6 * i], &bam[0x11 + 6 * i], 40, track == 40 ? 4 : 0);
    }
  }
  image[SectorOffset(format, 40, 3) + 1] = 0xFF;
}

// CMD native partition: header at 1/1, BAM at 1/2 to 1/33 (sector 0 in the high bit),
// root directory from 1/34; sectors 1/0 to 1/34 are allocated.
void FormatNative(std::vector<std::uint8_t>& image, int tracks, std::string_view name) {
  const DiskFormat format = DiskFormat::kDNP;
  std::uint8_t* header = &image[SectorOffset(format, 1, 1)];
  header[0] = 1;
  header[1] = 34;
  header[2] = 0x48;  // 'H'
  WriteNameBlock(&header[4], name, "1H", 25);
  header[0x20] = 1;  // this header's own track and sector
  header[0x21] = 1;
  std::uint8_t* bam = &image[SectorOffset(format, 1, 2)];
  bam[2] = 0x48;
  bam[3] = 0xB7;  // 'H' inverted
  bam[4] = header[0x16];
  bam[5] = header[0x17];
  bam[6] = 0xC0;
  bam[8] = static_cast<std::uint8_t>(tracks);
  const int sectors = tracks * 256;
  for (int sector = 35; sector < sectors; ++sector) {
    bam[0x20 + sector / 8] |= static_cast<std::uint8_t>(0x80u >> (sector % 8));
  }
  image[SectorOffset(format, 1, 34) + 1] = 0xFF;
}

}  // namespace

int SectorsOnTrack(DiskFormat format, int track) {
  switch (format) {
    case DiskFormat::kD81:
      return 40;
    case DiskFormat::kDNP:
      return 256;
    case DiskFormat::kD71:
      if (track > 35) track -= 35;
      break;
    case DiskFormat::kD64:
      break;
  }
  if (track <= 17) return 21;
  if (track <= 24) return 19;
  if (track <= 30) return 18;
  return 17;
}

std::size_t SectorOffset(DiskFormat format, int track, int sector) {
  std::size_t sectors_before = 0;
  switch (format) {
    case DiskFormat::kD81:
      sectors_before = static_cast<std::size_t>(track - 1) * 40;
      break;
    case DiskFormat::kDNP:
      sectors_before = static_cast<std::size_t>(track - 1) * 256;
      break;
    case DiskFormat::kD64:
    case DiskFormat::kD71:
      for (int t = 1; t < track; ++t) sectors_before += SectorsOnTrack(format, t);
      break;
  }
  return (sectors_before + static_cast<std::size_t>(sector)) * kSectorSize;
}

std::size_t DiskImageSize(DiskFormat format, int tracks) {
  switch (format) {
    case DiskFormat::kD64:
      return SectorOffset(format, tracks + 1, 0);
    case DiskFormat::kD71:
      return SectorOffset(format, 71, 0);
    case DiskFormat::kD81:
      return SectorOffset(format, 81, 0);
    case DiskFormat::kDNP:
      return SectorOffset(format, tracks + 1, 0);
  }
  return 0;
}

std::vector<std::uint8_t> FormatDiskImage(DiskFormat format, int tracks, std::string_view name) {
  std::vector<std::uint8_t> image(DiskImageSize(format, tracks), 0);
  switch (format) {
    case DiskFormat::kD64:
    case DiskFormat::kD71:
      Format1541(image, format, name);
      break;
    case DiskFormat::kD81:
      Format1581(image, name);
      break;
    case DiskFormat::kDNP:
      FormatNative(image, tracks, name);
      break;
  }
  return image;
}

}  // namespace kelvo::cbm
