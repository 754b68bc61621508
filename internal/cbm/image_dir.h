#pragma once

// Reads the directory of a Commodore disk or tape image from its bytes: the disk name and
// ID, the files with their types and block counts, and the blocks free. Disks: D64 (35 to
// 41 tracks, with or without error bytes), D71, D81 and DNP (CMD native partitions); tapes:
// T64. The reader only looks: every track and sector it follows is checked against the
// image, and a link chain that loops or leaves the disk is an error, never a hang.
//
// Pure functions over bytes, so anything that holds an image (the simulator's FTP
// service, kelvo when it shows a disk) can use them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::cbm {

enum class ImageKind { kD64, kD71, kD81, kDNP, kT64 };

// The kind an image file's name says (".d64", ".D81", ...); nothing for other names.
std::optional<ImageKind> ImageKindOfName(std::string_view name);

// "D64", "D71", "D81", "DNP", "T64".
std::string_view ImageKindName(ImageKind kind);

// The largest file an image of `kind` can be: a D64 of 41 tracks, a D71 or D81, each with
// its error bytes, a DNP of 255 tracks; a tape is held to the same limit as a DNP.
std::uint64_t MaxImageSize(ImageKind kind);

// Whether `size` bytes can be a disk image of `kind` (any track count it allows, with or
// without error bytes); the error says "N bytes is not the size of such a disk image". A tape
// has no fixed sizes and is never refused here.
Status CheckImageSize(std::uint64_t size, ImageKind kind);

enum class ImageFileType { kDel, kSeq, kPRG, kUsr, kRel, kCbm, kDir };

// "DEL", "SEQ", "PRG", "USR", "REL", "CBM", "DIR".
std::string_view ImageFileTypeName(ImageFileType type);

struct ImageEntry {
  std::string name;  // PETSCII turned into printable ASCII, padding dropped
  ImageFileType type = ImageFileType::kPRG;
  bool closed = true;  // false: a "splat" file, never properly closed
  bool locked = false;
  int blocks = 0;          // as the directory says
  std::uint64_t size = 0;  // bytes, from the data chain; blocks * 254 when it is damaged
  // Where the data starts: track and sector on a disk, the byte offset in a T64 (whose
  // data is the two load address bytes followed by the rest).
  int track = 0;
  int sector = 0;
  std::uint32_t tape_offset = 0;
  std::uint16_t load_address = 0;
};

struct ImageDirectory {
  ImageKind kind = ImageKind::kD64;
  std::string disk_name;            // the header's name (a T64's tape name)
  std::string disk_id;              // the two ID bytes and DOS type, "ID 2A" (empty on a tape)
  int blocks_free = 0;              // 0 on a tape
  std::vector<ImageEntry> entries;  // in directory order, empty slots left out
};

// A name of the directory (kept as the lower-case character set shows it, the form the
// device names files by) as the C64 lists it at power-on, in its upper-case set: "my disk"
// reads "MY DISK". Shifted letters, graphics in that set, are shown as lower-case letters,
// so that the name stays one that can be typed.
std::string PowerOnName(std::string_view name);

// The name the device gives a file inside an image it shows as a folder: "hello.prg".
std::string MemberName(const ImageEntry& entry);

// The directory of an image of `kind`. Fails when the size fits no layout of that kind,
// when the directory chain loops or points outside the disk, and for a T64 whose header is
// not one.
Result<ImageDirectory> ReadImageDirectory(std::span<const std::uint8_t> image, ImageKind kind);

// The bytes of one entry (a PRG's start with its load address, as a drive reads it).
// Fails for a chain that loops or leaves the disk, and for DIR and CBM entries.
Result<std::string> ReadImageFile(std::span<const std::uint8_t> image, ImageKind kind,
                                  const ImageEntry& entry);

}  // namespace kelvo::cbm
