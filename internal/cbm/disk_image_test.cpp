// Formatted images checked byte for byte against the published 1541, 1571, 1581 and CMD
// native partition layouts: sizes, header, BAM entries, disk name and ID, directory link,
// free block totals, and nothing written outside the system sectors.

#include "internal/cbm/disk_image.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::cbm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies `count` bytes starting at `offset` into a new vector, so a whole field can be compared
// with one EXPECT_EQ.
Bytes Slice(const Bytes& image, std::size_t offset, std::size_t count) {
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
               image.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

// Joins the pieces in the order given, which lets an expected field be written as its parts: text,
// padding, ID and so on.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Non-zero bytes outside the listed sectors: a fresh image holds nothing else.
std::size_t StrayBytes(const Bytes& image, const std::vector<std::size_t>& system_offsets) {
  std::size_t stray = 0;
  // Each 256-byte sector whose start offset is in the list is skipped whole. An offset that is not
  // a multiple of 256 matches no sector. For example, listing 0x16500 in a D64 exempts the BAM
  // sector 18/0 and nothing else.
  for (std::size_t sector = 0; sector < image.size() / 256; ++sector) {
    bool system = false;
    for (std::size_t offset : system_offsets) system |= offset == sector * 256;
    if (system) continue;
    for (std::size_t i = 0; i < 256; ++i) stray += image[sector * 256 + i] != 0;
  }
  return stray;
}

struct SizeCase {
  DiskFormat format;
  int tracks;
  std::size_t size;
};

// Each D64 track count adds that track's sectors times 256: 35 tracks are 17×21 + 7×19 + 6×18 +
// 5×17 = 683 sectors, or 174848 bytes, and track 36 adds 17 more sectors. `tracks` is passed as 0
// for D71 and D81, whose sizes are fixed. A DNP track is 256 × 256 = 65536 bytes.
TEST(DiskImageTest, SizesFollowTheTrackLayouts) {
  const SizeCase cases[] = {
      {DiskFormat::kD64, 35, 174848}, {DiskFormat::kD64, 36, 179200},
      {DiskFormat::kD64, 40, 196608}, {DiskFormat::kD64, 41, 200960},
      {DiskFormat::kD71, 0, 349696},  {DiskFormat::kD81, 0, 819200},
      {DiskFormat::kDNP, 1, 65536},   {DiskFormat::kDNP, 255, 255u * 65536},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.tracks);
    EXPECT_EQ(DiskImageSize(c.format, c.tracks), c.size);
    EXPECT_EQ(FormatDiskImage(c.format, c.tracks, "X").size(), c.size);
  }
}

// Offsets traced by counting the sectors before each track. D64 18/0 follows 17 × 21 = 357
// sectors, giving 0x16500. D64 36/0 follows all 683 sectors of tracks 1 to 35. D71 53/0 follows
// 683 + 357 sectors. D81 40/0 follows 39 × 40. DNP 2/1 is sector 257.
TEST(DiskImageTest, TrackOffsetsMatchThePublishedTables) {
  EXPECT_EQ(SectorOffset(DiskFormat::kD64, 18, 0), 0x16500u);
  EXPECT_EQ(SectorOffset(DiskFormat::kD64, 36, 0), 0x2AB00u);
  EXPECT_EQ(SectorOffset(DiskFormat::kD71, 53, 0), 0x41000u);
  EXPECT_EQ(SectorOffset(DiskFormat::kD81, 40, 0), 0x61800u);
  EXPECT_EQ(SectorOffset(DiskFormat::kDNP, 2, 1), 0x10100u);
}

// Every BAM entry is 4 bytes at bam + 4 × track: a free count, then a bitmap in which bit n of the
// bytes, low bit first, is sector n. Track 1 has 21 sectors, so the last byte 0x1F holds sectors
// 16 to 20. Track 25 has 18 sectors and ends in 0x03.
TEST(DiskImageTest, D64HeaderBamAndDirectory) {
  const Bytes image = FormatDiskImage(DiskFormat::kD64, 35, "my disk,ab");
  const std::size_t bam = 0x16500;
  EXPECT_EQ(Slice(image, bam, 4), (Bytes{18, 1, 0x41, 0x00}));
  EXPECT_EQ(Slice(image, bam + 4 * 1, 4), (Bytes{21, 0xFF, 0xFF, 0x1F}));
  EXPECT_EQ(Slice(image, bam + 4 * 17, 4), (Bytes{21, 0xFF, 0xFF, 0x1F}));
  EXPECT_EQ(Slice(image, bam + 4 * 18, 4), (Bytes{17, 0xFC, 0xFF, 0x07}));  // 18/0 and 18/1 used
  EXPECT_EQ(Slice(image, bam + 4 * 19, 4), (Bytes{19, 0xFF, 0xFF, 0x07}));
  EXPECT_EQ(Slice(image, bam + 4 * 25, 4), (Bytes{18, 0xFF, 0xFF, 0x03}));
  EXPECT_EQ(Slice(image, bam + 4 * 35, 4), (Bytes{17, 0xFF, 0xFF, 0x01}));
  // The 27 bytes at 0x90 are the 16-character name padded with 0xA0, two 0xA0, the ID, one 0xA0,
  // the DOS type "2A" and four 0xA0.
  EXPECT_EQ(Slice(image, bam + 0x90, 27), Concat({Text("MY DISK"),
                                                  Repeat(0xA0, 9),
                                                  Repeat(0xA0, 2),
                                                  Text("AB"),
                                                  {0xA0},
                                                  Text("2A"),
                                                  Repeat(0xA0, 4)}));
  EXPECT_EQ(Slice(image, bam + 0xAB, 0x100 - 0xAB), Repeat(0, 0x100 - 0xAB));
  // A directory listing shows the free blocks outside the directory track.
  int free = 0;
  for (int track = 1; track <= 35; ++track) free += track == 18 ? 0 : image[bam + 4 * track];
  // Track 18 is skipped: 17×21 + 6×19 + 6×18 + 5×17 = 664.
  EXPECT_EQ(free, 664);
  // A link to track 0 ends the directory chain, so this one sector is the whole directory.
  EXPECT_EQ(Slice(image, 0x16600, 256), Concat({{0x00, 0xFF}, Repeat(0, 254)}));
  EXPECT_EQ(StrayBytes(image, {bam, 0x16600}), 0u);
}

// The name's first 16 characters are kept. With no comma in it, the two ID bytes stay as 0xA0.
TEST(DiskImageTest, DiskNameIsCutAtSixteenAndTheIdDefaultsToShiftedSpaces) {
  const Bytes image = FormatDiskImage(DiskFormat::kD64, 40, "a name longer than sixteen");
  EXPECT_EQ(Slice(image, 0x16590, 20), Concat({Text("A NAME LONGER TH"), Repeat(0xA0, 4)}));
  EXPECT_EQ(Slice(image, 0x165A5, 2), Text("2A"));
  // Extended tracks are outside the 1541 BAM: the bytes after the header stay zero.
  EXPECT_EQ(Slice(image, 0x165AB, 0x100 - 0xAB), Repeat(0, 0x100 - 0xAB));
}

// The first BAM sector carries the second side's free counts from 0xDD, one byte a track: 0xDD +
// 34 = 0xFF is track 70. Track 53/0 holds that side's bitmaps, 3 bytes a track, 105 bytes in all.
TEST(DiskImageTest, D71SecondSideBamAndReservedTrack53) {
  const Bytes image = FormatDiskImage(DiskFormat::kD71, 70, "DOUBLE");
  const std::size_t bam = 0x16500;
  const std::size_t bam2 = 0x41000;
  EXPECT_EQ(Slice(image, bam, 4), (Bytes{18, 1, 0x41, 0x80}));
  EXPECT_EQ(Slice(image, bam + 0x90, 6), Text("DOUBLE"));
  EXPECT_EQ(image[bam + 0xDD], 21);            // track 36
  EXPECT_EQ(image[bam + 0xDD + 53 - 36], 0);   // track 53, all used
  EXPECT_EQ(image[bam + 0xDD + 54 - 36], 19);  // track 54
  EXPECT_EQ(image[bam + 0xFF], 17);            // track 70
  EXPECT_EQ(Slice(image, bam2, 3), (Bytes{0xFF, 0xFF, 0x1F}));
  EXPECT_EQ(Slice(image, bam2 + 3 * (53 - 36), 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(Slice(image, bam2 + 3 * (70 - 36), 3), (Bytes{0xFF, 0xFF, 0x01}));
  EXPECT_EQ(Slice(image, bam2 + 105, 256 - 105), Repeat(0, 256 - 105));
  int free = 0;
  for (int track = 1; track <= 35; ++track) free += track == 18 ? 0 : image[bam + 4 * track];
  for (int track = 36; track <= 70; ++track) free += image[bam + 0xDD + track - 36];
  // Each side frees 664 blocks, with track 18 and track 53 counting nothing, so both sides give
  // 1328.
  EXPECT_EQ(free, 1328);
  EXPECT_EQ(StrayBytes(image, {bam, 0x16600, bam2}), 0u);
}

// The D81 header 40/0 links to the directory at 40/3. Its 25-byte name block ends in "3D" and two
// 0xA0.
TEST(DiskImageTest, D81HeaderAndBothBamSectors) {
  const Bytes image = FormatDiskImage(DiskFormat::kD81, 80, "games,g1");
  const std::size_t header = 0x61800;
  EXPECT_EQ(Slice(image, header, 4), (Bytes{40, 3, 0x44, 0x00}));
  EXPECT_EQ(Slice(image, header + 4, 25), Concat({Text("GAMES"),
                                                  Repeat(0xA0, 11),
                                                  Repeat(0xA0, 2),
                                                  Text("G1"),
                                                  {0xA0},
                                                  Text("3D"),
                                                  Repeat(0xA0, 2)}));
  EXPECT_EQ(Slice(image, header + 0x1D, 256 - 0x1D), Repeat(0, 256 - 0x1D));
  // 40/1 links to 40/2, and 40/2 ends the chain. Each holds the ID and BAM entries of 6 bytes (a
  // count and a 5-byte bitmap) from 0x10, one sector for tracks 1 to 40 and the other for 41 to
  // 80.
  EXPECT_EQ(Slice(image, header + 0x100, 8), (Bytes{40, 2, 0x44, 0xBB, 'G', '1', 0xC0, 0}));
  EXPECT_EQ(Slice(image, header + 0x200, 8), (Bytes{0, 0xFF, 0x44, 0xBB, 'G', '1', 0xC0, 0}));
  EXPECT_EQ(Slice(image, header + 0x110, 6), (Bytes{40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Track 40 keeps sectors 0 to 3 for the header, the BAM and the directory: 36 free, and 0xF0
  // clears the four low bits.
  EXPECT_EQ(Slice(image, header + 0x110 + 6 * 39, 6), (Bytes{36, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(image, header + 0x210 + 6 * 39, 6), (Bytes{40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  int free = 0;
  for (int i = 0; i < 39; ++i)
    free += image[header + 0x110 + 6 * i] + image[header + 0x210 + 6 * i];
  free += image[header + 0x210 + 6 * 39];  // track 80; track 40 holds the directory
  // 79 tracks × 40 sectors, with track 40 left out.
  EXPECT_EQ(free, 3160);
  EXPECT_EQ(Slice(image, header + 0x300, 2), (Bytes{0x00, 0xFF}));
  EXPECT_EQ(StrayBytes(image, {header, header + 0x100, header + 0x200, header + 0x300}), 0u);
}

// A two-track partition: the header at 1/1 links to the directory at 1/34, and the BAM begins at
// 1/2 with the track count at byte 8.
TEST(DiskImageTest, NativePartitionHeaderAndBitmap) {
  const Bytes image = FormatDiskImage(DiskFormat::kDNP, 2, "native");
  const std::size_t header = 0x100;
  const std::size_t bam = 0x200;
  EXPECT_EQ(Slice(image, header, 4), (Bytes{1, 34, 0x48, 0x00}));
  EXPECT_EQ(Slice(image, header + 4, 25), Concat({Text("NATIVE"), Repeat(0xA0, 10), Repeat(0xA0, 5),
                                                  Text("1H"), Repeat(0xA0, 2)}));
  EXPECT_EQ(Slice(image, header + 0x20, 2), (Bytes{1, 1}));
  EXPECT_EQ(Slice(image, bam, 9), (Bytes{0, 0, 0x48, 0xB7, 0xA0, 0xA0, 0xC0, 0, 2}));
  // Sectors 1/0 to 1/34 are in use; the high bit of a byte is the lowest sector.
  EXPECT_EQ(Slice(image, bam + 0x20, 6), (Bytes{0, 0, 0, 0, 0x1F, 0xFF}));
  int free = 0;
  for (std::size_t i = 0x20; i < 0x20 + 64; ++i) free += std::popcount(image[bam + i]);
  EXPECT_EQ(free, 2 * 256 - 35);
  EXPECT_EQ(image[bam + 0x20 + 64], 0);  // no bits past the last track
  EXPECT_EQ(Slice(image, 34 * 256, 2), (Bytes{0x00, 0xFF}));
  // Sectors 1/2 to 1/33 are the BAM sectors. Sector 1/0 is not listed, so it must be all zero.
  std::vector<std::size_t> system = {header, 34 * 256};
  for (std::size_t sector = 2; sector <= 33; ++sector) system.push_back(sector * 256);
  EXPECT_EQ(StrayBytes(image, system), 0u);
}

// The bitmap of 255 tracks × 32 bytes runs from 0x220 to 0x2200, exactly to the end of sector
// 1/33. Only the 35 system sectors of track 1 are marked used.
TEST(DiskImageTest, LargestNativePartitionFillsTheWholeBam) {
  const Bytes image = FormatDiskImage(DiskFormat::kDNP, 255, "BIG");
  EXPECT_EQ(image[0x200 + 8], 255);
  int free = 0;
  for (std::size_t i = 0x220; i < 0x200 + 32 * 256; ++i) free += std::popcount(image[i]);
  EXPECT_EQ(free, 255 * 256 - 35);
}

}  // namespace
}  // namespace kelvo::cbm
