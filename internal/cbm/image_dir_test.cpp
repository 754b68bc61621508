/*
 * Tests the directory reader on images made by the test builder, some of them damaged by hand. A
 * parameterised suite writes the same seven files to each disk format, compares the whole listing
 * as one string through Show, and reads two files back. The other tests break link bytes of a file
 * or of the directory to get errors instead of hangs, probe the size limits through CheckImageSize
 * and MaxImageSize, list a T64 tape, and map file names to kinds.
 */
#include "internal/cbm/image_dir.h"

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "internal/cbm/image_builder_for_test.h"

namespace kelvo::cbm {
namespace {

using testing::TestDisk;

// Views the string's bytes as unsigned without copying them, so the string must outlive the span.
std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "name.TYPE:blocks:size" per entry, for a whole directory in one comparison.
std::string Show(const ImageDirectory& dir) {
  std::string out;
  for (const ImageEntry& e : dir.entries) {
    // The "*" marks an entry that is not closed and "<" a locked one. Every entry, the last
    // included, ends with a space, and the expected strings end the same way.
    out += e.name + "." + std::string(ImageFileTypeName(e.type)) + (e.closed ? "" : "*") +
           (e.locked ? "<" : "") + ":" + std::to_string(e.blocks) + ":" + std::to_string(e.size) +
           " ";
  }
  return out;
}

struct FormatCase {
  std::string name;
  DiskFormat format;
  ImageKind kind;
  int tracks;
  // The expected value the parameterised test compares the header's free count with.
  int blocks_free;  // of the freshly formatted disk
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ImageDirFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageDirFormats, ReadsWhatTheSimulatorWrites) {
  const FormatCase& c = GetParam();
  TestDisk disk(c.format, c.tracks, "work disk,k7");
  const std::string program = "\x01\x08" + std::string(600, 'p');  // three sectors
  // Add returns the track and sector where the file's data starts, which the first entry must
  // report.
  auto [track, sector] = disk.Add("game", 0x82, program);
  disk.Add("notes", 0x81, "hello");
  disk.Add("user", 0x83, std::string(254, 'u'));  // exactly one full sector
  disk.Add("records", 0x84, "rel");
  // An empty file is still listed with one block and a size of 0.
  disk.Add("gone", 0x80, "");
  disk.Add("locked", 0xC2, "x");
  disk.Add("splat", 0x02, "y");

  Result<ImageDirectory> dir = ReadImageDirectory(disk.bytes(), c.kind);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(dir->disk_name, "work disk");
  EXPECT_EQ(dir->disk_id.substr(0, 2), "k7");
  EXPECT_EQ(dir->blocks_free, c.blocks_free);
  // The expected line pairs each type byte with its listing: 0x80 to 0x84 give DEL, SEQ, PRG, USR
  // and REL, 0xC2 also adds the lock, and 0x02 lacks the closed bit. Sizes come from the data
  // chain, so the game is 600 bytes plus its two load address bytes, 602, in three blocks of 254.
  EXPECT_EQ(Show(*dir),
            "game.PRG:3:602 notes.SEQ:1:5 user.USR:1:254 records.REL:1:3 gone.DEL:1:0 "
            "locked.PRG<:1:1 splat.PRG*:1:1 ");
  EXPECT_EQ(dir->entries[0].track, track);
  EXPECT_EQ(dir->entries[0].sector, sector);
  Result<std::string> read = ReadImageFile(disk.bytes(), c.kind, dir->entries[0]);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, program);
  // A file that fills exactly one sector must read back as 254 bytes, no more and no fewer.
  EXPECT_EQ(ReadImageFile(disk.bytes(), c.kind, dir->entries[2]).value_or(""),
            std::string(254, 'u'));
}

// The last argument names each instance after its case. The 40-track D64 expects the same 664
// blocks free as the 35-track one.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageDirFormats,
    ::testing::Values(FormatCase{"D64", DiskFormat::kD64, ImageKind::kD64, 35, 664},
                      FormatCase{"D64_40", DiskFormat::kD64, ImageKind::kD64, 40, 664},
                      FormatCase{"D71", DiskFormat::kD71, ImageKind::kD71, 70, 1328},
                      FormatCase{"D81", DiskFormat::kD81, ImageKind::kD81, 80, 3160},
                      FormatCase{"DNP", DiskFormat::kDNP, ImageKind::kDNP, 2, 2 * 256 - 35}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(ImageDir, AFullD64DirectoryHoldsAll144Entries) {
  TestDisk disk(DiskFormat::kD64, 35, "full");
  // 144 fills all eight slots in each of the 18 directory sectors of track 18. The first and last
  // names show that order is kept across the whole chain.
  for (int i = 0; i < 144; ++i) disk.Add("f" + std::to_string(i), 0x82, "x");
  Result<ImageDirectory> dir = ReadImageDirectory(disk.bytes(), ImageKind::kD64);
  ASSERT_TRUE(dir) << dir.error();
  ASSERT_EQ(dir->entries.size(), 144u);
  EXPECT_EQ(dir->entries.front().name, "f0");
  EXPECT_EQ(dir->entries.back().name, "f143");
}

TEST(ImageDir, DamagedChainsAreErrorsNotHangs) {
  struct Case {
    std::string name;
    // Gets the start track and sector of the file, as Add returned them.
    void (*damage)(TestDisk&, std::pair<int, int> file);
    std::string directory_error;  // empty: the directory reads, the file does not
    // Empty when the file reads.
    std::string file_error;
  };
  for (const Case& c : std::vector<Case>{
           {"file loops to itself",
            [](TestDisk&d, std::pair<int, int> f) {
              // Links the file's only sector to itself. The expected message shows that the
              // builder put it at track 1 sector 0.
              d.Sector(f.first, f.second)[0] = static_cast<std::uint8_t>(f.first);
              d.Sector(f.first, f.second)[1] = static_cast<std::uint8_t>(f.second);
            },
            "", "damaged file game: the chain loops at track 1 sector 0"},
           {"file leaves the disk",
            [](TestDisk&d, std::pair<int, int> f) { d.Sector(f.first, f.second)[0] = 99; }, "",
            "damaged file game: track 99 sector 5 is outside the disk"},
           {"sector past the track's end",
            [](TestDisk&d, std::pair<int, int> f) {
              // Track 18 of a 35-track D64 numbers its sectors 0 to 18, so sector 19 is past its
              // end.
              d.Sector(f.first, f.second)[0] = 18;
              d.Sector(f.first, f.second)[1] = 19;
            },
            "", "damaged file game: track 18 sector 19 is outside the disk"},
           {"directory loops",
            [](TestDisk&d, std::pair<int, int>) {
              // Links the first directory sector, track 18 sector 1, to itself.
              d.Sector(18, 1)[0] = 18;
              d.Sector(18, 1)[1] = 1;
            },
            "damaged directory: the chain loops at track 18 sector 1", ""},
           {"directory leaves the disk",
            [](TestDisk&d, std::pair<int, int>) { d.Sector(18, 1)[0] = 36; },
            "damaged directory: track 36 sector 255 is outside the disk", ""},
       }) {
    TestDisk disk(DiskFormat::kD64, 35, "bad");
    std::pair<int, int> file = disk.Add("game", 0x82, "tiny");
    c.damage(disk, file);
    Result<ImageDirectory> dir = ReadImageDirectory(disk.bytes(), ImageKind::kD64);
    if (!c.directory_error.empty()) {
      // A read that succeeds compares as an empty string, so it fails against the expected
      // message.
      EXPECT_EQ(dir ? "" : dir.error(), c.directory_error) << c.name;
      continue;
    }
    ASSERT_TRUE(dir) << c.name << ": " << dir.error();
    ASSERT_EQ(dir->entries.size(), 1u) << c.name;
    // The directory still reads. With the chain broken, the size falls back to blocks times 254,
    // that is 1 * 254, although the file holds four bytes.
    EXPECT_EQ(dir->entries[0].size, 254u) << c.name << ": the count stands in for the chain";
    Result<std::string> read = ReadImageFile(disk.bytes(), ImageKind::kD64, dir->entries[0]);
    EXPECT_EQ(read ? "" : read.error(), c.file_error) << c.name;
  }
}

TEST(ImageDir, SizesThatFitNoLayoutAreRefused) {
  struct Case {
    std::string name;
    ImageKind kind;
    std::size_t size;
  };
  for (const Case& c : std::vector<Case>{
           {"empty d64", ImageKind::kD64, 0},
           {"short d64", ImageKind::kD64, 174847},
           {"d71 as d64", ImageKind::kD64, 349696},
           {"d64 as d81", ImageKind::kD81, 174848},
           {"odd dnp", ImageKind::kDNP, 65537},
           {"dnp of 256 tracks", ImageKind::kDNP, 256u * 65536},
       }) {
    // The bytes are all zero, so the size alone decides. Each case is one byte short, has the size
    // of another kind, or is not a whole number of 65536-byte DNP tracks.
    std::vector<std::uint8_t> bytes(c.size);
    Result<ImageDirectory> dir = ReadImageDirectory(bytes, c.kind);
    ASSERT_FALSE(dir) << c.name;
    EXPECT_EQ(dir.error(), std::to_string(c.size) + " bytes is not the size of such a disk image");
    // The check made before an upload says the same, without the bytes.
    Status size = CheckImageSize(c.size, c.kind);
    ASSERT_FALSE(size) << c.name;
    EXPECT_EQ(size.error(), dir.error());
  }
  // Sizes accepted: 174848 is 683 sectors of 256 bytes, the next one adds one error byte per
  // sector, 196608 is 768 sectors, and 65536 is one DNP track. A tape of 17 bytes passes because
  // tapes have no fixed sizes.
  for (auto [size, kind] : std::vector<std::pair<std::uint64_t, ImageKind>>{
           {174848, ImageKind::kD64},
           {174848 + 683, ImageKind::kD64},
           {196608, ImageKind::kD64},  // 40 tracks
           {349696, ImageKind::kD71},
           {819200, ImageKind::kD81},
           {65536, ImageKind::kDNP},
           {17, ImageKind::kT64},
       }) {
    EXPECT_TRUE(CheckImageSize(size, kind)) << size;
  }
  EXPECT_FALSE(CheckImageSize(std::uint64_t{1} << 40, ImageKind::kDNP));
  // With one error byte per sector, a D64 still reads.
  std::vector<std::uint8_t> with_errors = FormatDiskImage(DiskFormat::kD64, 35, "e");
  // Appends 683 zero bytes after the formatted 174848.
  with_errors.resize(174848 + 683);
  EXPECT_TRUE(ReadImageDirectory(with_errors, ImageKind::kD64));
}

// What a caller fetching an image holds it to: every disk kind reads at exactly that size,
// and nothing past it is a valid image of the kind.
TEST(ImageDir, TheLargestImageOfEachKindReadsAndOneByteMoreDoesNot) {
  // 257 is 256 data bytes plus one error byte per sector.
  EXPECT_EQ(MaxImageSize(ImageKind::kD64), 785u * 257);  // 41 tracks, 785 sectors
  EXPECT_EQ(MaxImageSize(ImageKind::kD81), 3200u * 257);
  EXPECT_EQ(MaxImageSize(ImageKind::kT64), MaxImageSize(ImageKind::kDNP));
  for (ImageKind kind : {ImageKind::kD64, ImageKind::kD71, ImageKind::kD81, ImageKind::kDNP}) {
    const std::size_t largest = MaxImageSize(kind);
    // One byte past the largest size must be refused for each kind. After pop_back, the same
    // zero-filled bytes at exactly the largest size must read.
    std::vector<std::uint8_t> bytes(largest + 1);
    EXPECT_FALSE(ReadImageDirectory(bytes, kind)) << ImageKindName(kind);
    bytes.pop_back();
    Result<ImageDirectory> dir = ReadImageDirectory(bytes, kind);
    EXPECT_TRUE(dir) << ImageKindName(kind) << ": " << (dir ? "" : dir.error());
  }
}

TEST(ImageDir, TapesListTheirFiles) {
  // GAME has 300 data bytes at 0x0801 and DEMO has one byte at 0xC000.
  std::string tape = testing::TestTape(
      "MY TAPE", {{"GAME", 0x0801, std::string(300, 'g')}, {"DEMO", 0xC000, "d"}});
  Result<ImageDirectory> dir = ReadImageDirectory(Span(tape), ImageKind::kT64);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(dir->disk_name, "my tape");
  // Names come out lower case, like the tape name. Sizes include the two load address bytes, so
  // GAME's 302 bytes take 2 blocks of 254.
  EXPECT_EQ(Show(*dir), "game.PRG:2:302 demo.PRG:1:3 ");
  // The bytes read start with the load address, low byte first, then the data.
  EXPECT_EQ(ReadImageFile(Span(tape), ImageKind::kT64, dir->entries[1]).value_or(""),
            std::string("\x00\xC0"
                        "d",
                        3));

  // An end address past the image (common on real tapes) is cut to what the image holds.
  tape[64 + 32 + 5] = static_cast<char>(0xFF);
  // Byte 5 of the second 32-byte entry after the 64-byte header is the high byte of that entry's
  // end address.
  dir = ReadImageDirectory(Span(tape), ImageKind::kT64);
  ASSERT_TRUE(dir);
  // The size is cut to the three bytes the image actually holds.
  EXPECT_EQ(dir->entries[1].size, 3u);

  // A three-byte input is refused as no tape at all.
  EXPECT_EQ(ReadImageDirectory(Span("C64"), ImageKind::kT64).error(), "not a T64 tape image");
  // Byte 3 of the first entry's four-byte data offset, at entry offset 8, is the offset's top
  // byte.
  tape[64 + 8 + 3] = 0x7F;  // the first file's data far past the end
  EXPECT_EQ(ReadImageDirectory(Span(tape), ImageKind::kT64).error(),
            "tape entry 1 starts past the end of the image");
}

TEST(ImageDir, KindsByName) {
  EXPECT_EQ(ImageKindOfName("a.d64"), ImageKind::kD64);
  EXPECT_EQ(ImageKindOfName("GAME.D71"), ImageKind::kD71);
  EXPECT_EQ(ImageKindOfName("x.D81"), ImageKind::kD81);
  EXPECT_EQ(ImageKindOfName("hd.dnp"), ImageKind::kDNP);
  EXPECT_EQ(ImageKindOfName("t.T64"), ImageKind::kT64);
  EXPECT_EQ(ImageKindOfName("g.g64"), std::nullopt);
  // A name with no dot gives no kind.
  EXPECT_EQ(ImageKindOfName("d64"), std::nullopt);
  // The extension has to end the name.
  EXPECT_EQ(ImageKindOfName("x.d641"), std::nullopt);
}

}  // namespace
}  // namespace kelvo::cbm
