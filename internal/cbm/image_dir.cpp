/*
 * Lists the files in D64, D71, D81 and DNP disk images and T64 tapes, and extracts a file's bytes.
 * For disks, the image size alone yields a Geometry (format and track count), and LayoutOf places
 * the header and the first directory sector. The directory is then followed as a chain of linked
 * sectors, each checked for leaving the disk or looping. Every used 32-byte slot becomes an
 * ImageEntry whose byte size is measured from its own chain under one sector budget shared by the
 * whole directory. ReadImageFile follows the entry's chain again, or slices the tape, to return
 * the data. The remaining free functions map names, types and sizes to and from ImageKind.
 */
#include "internal/cbm/image_dir.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "internal/cbm/disk_image.h"

namespace kelvo::cbm {
namespace {

// A 256-byte sector holds eight slots. The first two bytes of slot 0 are the sector's link.
constexpr std::size_t kEntrySize = 32;
constexpr std::uint8_t kPadding = 0xA0;  // the shifted space that fills names

using Bytes = std::span<const std::uint8_t>;

// Which disk the bytes hold: its format and tracks.
struct Geometry {
  DiskFormat format = DiskFormat::kD64;
  int tracks = 35;

  // Every link FollowChain takes passes through here before SectorAt, so a chain never reads past
  // the sectors the geometry describes.
  bool Holds(int track, int sector) const {
    return track >= 1 && track <= tracks && sector >= 0 && sector < SectorsOnTrack(format, track);
  }
};

// Only sizes that match a known layout are accepted, with or without one trailing error byte per
// sector. A 35-track D64 is 174848 bytes, or 174848 + 683 = 175531 with error bytes. A D64 tries
// 35 to 41 tracks in turn. A DNP must be a whole number of 65536-byte tracks, from 1 to 255. T64
// never has a geometry.
Result<Geometry> GeometryOf(std::size_t size, ImageKind kind) {
  auto with_errors = [&](DiskFormat format, int tracks) {
    const std::size_t plain = DiskImageSize(format, tracks);
    // An image may carry one error byte per sector after the sectors.
    return size == plain || size == plain + plain / kSectorSize;
  };
  switch (kind) {
    case ImageKind::kD64:
      for (int tracks = 35; tracks <= 41; ++tracks) {
        if (with_errors(DiskFormat::kD64, tracks)) return Geometry{DiskFormat::kD64, tracks};
      }
      break;
    case ImageKind::kD71:
      if (with_errors(DiskFormat::kD71, 70)) return Geometry{DiskFormat::kD71, 70};
      break;
    case ImageKind::kD81:
      if (with_errors(DiskFormat::kD81, 80)) return Geometry{DiskFormat::kD81, 80};
      break;
    case ImageKind::kDNP:
      if (size > 0 && size % 65536 == 0 && size / 65536 <= 255) {
        return Geometry{DiskFormat::kDNP, static_cast<int>(size / 65536)};
      }
      break;
    case ImageKind::kT64:
      break;
  }
  return Fail(fmt::format("{} bytes is not the size of such a disk image", size));
}

Bytes SectorAt(Bytes image, const Geometry& geometry, int track, int sector) {
  return image.subspan(SectorOffset(geometry.format, track, sector), kSectorSize);
}

// The sectors of a chain from track/sector on, each link checked: a chain that leaves the
// disk or comes back to a sector it has passed is an error, and so is one longer than
// `limit` sectors.
Result<std::vector<Bytes>> FollowChain(Bytes image, const Geometry& geometry, int track, int sector,
                                       std::size_t limit = SIZE_MAX) {
  // A link to track 0 ends the chain, so a start of track 0 gives an empty chain. The limit is
  // checked before each sector is added, so a chain of exactly `limit` sectors succeeds. The
  // sector byte of the final link is not checked.
  std::vector<Bytes> chain;
  std::set<std::pair<int, int>> seen;
  while (track != 0) {
    if (chain.size() >= limit) return Fail("the chain is longer than allowed");
    if (!geometry.Holds(track, sector)) {
      return Fail(fmt::format("track {} sector {} is outside the disk", track, sector));
    }
    if (!seen.emplace(track, sector).second) {
      return Fail(fmt::format("the chain loops at track {} sector {}", track, sector));
    }
    Bytes bytes = SectorAt(image, geometry, track, sector);
    chain.push_back(bytes);
    track = bytes[0];
    sector = bytes[1];
  }
  return chain;
}

// PETSCII as the C64 shows it in its lower-case set: unshifted letters lower case, shifted
// ones capitals. What no file name may hold (a slash, graphics) becomes '_'.
std::string FromPetscii(Bytes bytes) {
  // Decoding stops at the first shifted space. For example, 0x41 becomes 'a' and 0xC1 becomes 'A'.
  // Bytes from 0x20 to 0x40 keep their value (space, digits, punctuation) unless they are one of
  // the listed characters. Brackets pass through. Every other byte becomes '_'.
  std::string out;
  for (std::uint8_t b : bytes) {
    if (b == kPadding) break;
    char c = '_';
    if (b >= 0x41 && b <= 0x5A) {
      c = static_cast<char>(b - 0x41 + 'a');
    } else if (b >= 0xC1 && b <= 0xDA) {
      c = static_cast<char>(b - 0xC1 + 'A');
    } else if (b >= 0x20 && b <= 0x40 &&
               std::string_view("/\\:*?\"<>|").find(static_cast<char>(b)) ==
                   std::string_view::npos) {
      c = static_cast<char>(b);
    } else if (b == 0x5B || b == 0x5D) {
      c = static_cast<char>(b);
    }
    out += c;
  }
  return out;
}

// Only the low nibble chooses the type: 2 and 7 to 15 all read as PRG. Bits 0x80 and 0x40 are read
// separately as the closed and locked flags.
ImageFileType TypeOf(std::uint8_t code) {
  switch (code & 0x0F) {
    case 0:
      return ImageFileType::kDel;
    case 1:
      return ImageFileType::kSeq;
    case 3:
      return ImageFileType::kUsr;
    case 4:
      return ImageFileType::kRel;
    case 5:
      return ImageFileType::kCbm;
    case 6:
      return ImageFileType::kDir;
    default:
      return ImageFileType::kPRG;
  }
}

// Where the header (name, ID) sits, where the directory starts, and the offsets of the
// name block within the header.
struct Layout {
  int header_track, header_sector, dir_track, dir_sector;
  std::size_t name_at;
};

// D64 and D71 keep the header at 18/0 with the name at 0x90 and the directory from 18/1. A D81
// keeps them at 40/0 and 40/3. A DNP's directory start is read from the first two bytes of its
// header at 1/1, so it is only as valid as that link. Any size GeometryOf accepts for a DNP holds
// 1/1.
Layout LayoutOf(DiskFormat format, Bytes image, const Geometry& geometry) {
  switch (format) {
    case DiskFormat::kD81:
      return {40, 0, 40, 3, 0x04};
    case DiskFormat::kDNP: {
      // The header names where the root directory starts.
      Bytes header = SectorAt(image, geometry, 1, 1);
      return {1, 1, header[0], header[1], 0x04};
    }
    case DiskFormat::kD64:
    case DiskFormat::kD71:
      break;
  }
  return {18, 0, 18, 1, 0x90};
}

int BlocksFree(Bytes image, const Geometry& geometry) {
  int free = 0;
  switch (geometry.format) {
    case DiskFormat::kD64:
    case DiskFormat::kD71: {
      Bytes bam = SectorAt(image, geometry, 18, 0);
      // Track 18 holds the directory and is left out of the total, just as the D71 loop leaves out
      // track 53.
      for (int track = 1; track <= 35; ++track) free += track == 18 ? 0 : bam[4 * track];
      if (geometry.format == DiskFormat::kD71) {
        for (int track = 36; track <= 70; ++track) free += track == 53 ? 0 : bam[0xDD + track - 36];
      }
      break;
    }
    case DiskFormat::kD81:
      for (int side = 0; side < 2; ++side) {
        Bytes bam = SectorAt(image, geometry, 40, 1 + side);
        // Entry i of BAM sector `side` is track side × 40 + i + 1. Only side 0, entry 39 (track
        // 40) is skipped.
        for (int i = 0; i < 40; ++i) free += side * 40 + i + 1 == 40 ? 0 : bam[0x10 + 6 * i];
      }
      break;
    case DiskFormat::kDNP: {
      // One bit a sector, from 1/2 $20 on, running on through the following sectors.
      Bytes bitmap = image.subspan(SectorOffset(geometry.format, 1, 2) + 0x20,
                                   static_cast<std::size_t>(geometry.tracks) * 32);
      for (std::uint8_t b : bitmap) free += std::popcount(b);
      break;
    }
  }
  return free;
}

// Fills in the size from the entry's data chain: 254 bytes a sector, and in the last one
// as many as its link byte says. A damaged chain leaves the directory's own count. Chains
// that share sectors could make a small image cost a great deal of work to measure, so all
// the measuring of one directory draws on `budget` sectors; past it, counts are used.
void MeasureEntry(Bytes image, const Geometry& geometry, ImageEntry& entry, std::size_t& budget) {
  // The slot's block count × 254 is the fallback. It is kept for DIR and CBM entries, for an empty
  // or damaged chain, and when the chain would exceed the remaining budget.
  entry.size = static_cast<std::uint64_t>(entry.blocks) * 254;
  if (entry.type == ImageFileType::kDir || entry.type == ImageFileType::kCbm) return;
  Result<std::vector<Bytes>> chain =
      FollowChain(image, geometry, entry.track, entry.sector, budget);
  if (!chain || chain->empty()) return;
  // Only a chain that was measured draws on the budget, so a rejected chain costs nothing.
  budget -= chain->size();
  const int last_used = chain->back()[1];
  // Every sector but the last carries 254 bytes. The last carries its link byte − 1, the same
  // count ReadImageFile copies. For example, two sectors whose last has link byte 101 give 254 +
  // 100 = 354 bytes.
  entry.size = (chain->size() - 1) * 254 + static_cast<std::uint64_t>(std::max(last_used - 1, 0));
}

Result<ImageDirectory> ReadDiskDirectory(Bytes image, ImageKind kind) {
  Result<Geometry> geometry = GeometryOf(image.size(), kind);
  if (!geometry) return tl::unexpected(geometry.error());
  const Layout layout = LayoutOf(geometry->format, image, *geometry);
  ImageDirectory dir;
  dir.kind = kind;
  Bytes header = SectorAt(image, *geometry, layout.header_track, layout.header_sector);
  // Within the 27-byte block, bytes 0 to 15 are the name, 18 and 19 the ID, and 21 and 22 the DOS
  // type. This gives a disk_id such as "ab 2a".
  Bytes names = header.subspan(layout.name_at, 27);
  dir.disk_name = FromPetscii(names.subspan(0, 16));
  dir.disk_id = FromPetscii(names.subspan(18, 2)) + " " + FromPetscii(names.subspan(21, 2));
  dir.blocks_free = BlocksFree(image, *geometry);

  Result<std::vector<Bytes>> chain =
      FollowChain(image, *geometry, layout.dir_track, layout.dir_sector);
  if (!chain) return Fail("damaged directory: " + chain.error());
  // Twice the number of sectors in the image: 1366 for a 35-track D64, slightly more when error
  // bytes are present.
  std::size_t budget = 2 * image.size() / kSectorSize;
  for (Bytes sector : *chain) {
    for (std::size_t at = 0; at < kSectorSize; at += kEntrySize) {
      Bytes slot = sector.subspan(at, kEntrySize);
      // A zero type byte is skipped. Any other slot, even with an unknown type, is listed.
      if (slot[2] == 0) continue;  // never used, or scratched
      ImageEntry entry;
      entry.type = TypeOf(slot[2]);
      entry.closed = (slot[2] & 0x80) != 0;
      entry.locked = (slot[2] & 0x40) != 0;
      entry.track = slot[3];
      entry.sector = slot[4];
      entry.name = FromPetscii(slot.subspan(5, 16));
      entry.blocks = slot[30] | (slot[31] << 8);
      MeasureEntry(image, *geometry, entry, budget);
      dir.entries.push_back(std::move(entry));
    }
  }
  return dir;
}

// Little-endian, read from the last byte down. {0x01, 0x08} gives 0x0801. Up to four bytes fit.
std::uint32_t Little(Bytes bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// A tape name is padded with spaces or shifted spaces; either is dropped from its end.
std::string TapeName(Bytes bytes) {
  std::string name = FromPetscii(bytes);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Only the first three signature bytes are checked.
Result<ImageDirectory> ReadTapeDirectory(Bytes image) {
  if (image.size() < 64 || image[0] != 'C' || image[1] != '6' || image[2] != '4') {
    return Fail("not a T64 tape image");
  }
  ImageDirectory dir;
  dir.kind = ImageKind::kT64;
  dir.disk_name = TapeName(image.subspan(0x28, 24));
  const std::size_t slots =
      std::min<std::size_t>(Little(image.subspan(0x22, 2)), (image.size() - 64) / kEntrySize);
  for (std::size_t i = 0; i < slots; ++i) {
    Bytes slot = image.subspan(64 + i * kEntrySize, kEntrySize);
    if (slot[0] == 0) continue;  // a free slot
    ImageEntry entry;
    // Tape tools write the type byte in several ways; a plain tape file is a program.
    entry.type = (slot[1] & 0x07) == 1 ? ImageFileType::kSeq : ImageFileType::kPRG;
    entry.load_address = static_cast<std::uint16_t>(Little(slot.subspan(2, 2)));
    const std::uint32_t end = Little(slot.subspan(4, 2));
    entry.tape_offset = Little(slot.subspan(8, 4));
    entry.name = TapeName(slot.subspan(16, 16));
    if (entry.tape_offset > image.size()) {
      return Fail(fmt::format("tape entry {} starts past the end of the image", i + 1));
    }
    // Many tapes carry a wrong end address; the image's end is the limit.
    std::uint64_t length = end > entry.load_address ? end - entry.load_address : 0;
    length = std::min<std::uint64_t>(length, image.size() - entry.tape_offset);
    // The 2 bytes count the load address that ReadImageFile puts in front of the data. Load 0x0801
    // and end 0x0901 give 256 + 2 = 258 bytes, or 2 blocks after rounding up by 254.
    entry.size = length + 2;
    entry.blocks = static_cast<int>((entry.size + 253) / 254);
    dir.entries.push_back(std::move(entry));
  }
  return dir;
}

}  // namespace

std::optional<ImageKind> ImageKindOfName(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // The extension must be exactly three characters after the last dot. `c | 0x20` lower-cases
  // letters and leaves the digits used here unchanged.
  if (dot == std::string_view::npos || name.size() - dot != 4) return std::nullopt;
  std::string ext;
  for (char c : name.substr(dot + 1)) ext += static_cast<char>(c | 0x20);
  if (ext == "d64") return ImageKind::kD64;
  if (ext == "d71") return ImageKind::kD71;
  if (ext == "d81") return ImageKind::kD81;
  if (ext == "dnp") return ImageKind::kDNP;
  if (ext == "t64") return ImageKind::kT64;
  return std::nullopt;
}

std::string_view ImageKindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kD64:
      return "D64";
    case ImageKind::kD71:
      return "D71";
    case ImageKind::kD81:
      return "D81";
    case ImageKind::kDNP:
      return "DNP";
    case ImageKind::kT64:
      return "T64";
  }
  return "D64";
}

// The largest accepted size for each kind, counting error bytes. DNP and T64 share the bound of a
// 255-track DNP, 16711680 bytes.
std::uint64_t MaxImageSize(ImageKind kind) {
  auto with_errors = [](DiskFormat format, int tracks) {
    const std::size_t plain = DiskImageSize(format, tracks);
    return plain + plain / kSectorSize;
  };
  switch (kind) {
    case ImageKind::kD64:
      return with_errors(DiskFormat::kD64, 41);
    case ImageKind::kD71:
      return with_errors(DiskFormat::kD71, 70);
    case ImageKind::kD81:
      return with_errors(DiskFormat::kD81, 80);
    case ImageKind::kDNP:
    case ImageKind::kT64:
      break;
  }
  return DiskImageSize(DiskFormat::kDNP, 255);
}

std::string_view ImageFileTypeName(ImageFileType type) {
  switch (type) {
    case ImageFileType::kDel:
      return "DEL";
    case ImageFileType::kSeq:
      return "SEQ";
    case ImageFileType::kPRG:
      return "PRG";
    case ImageFileType::kUsr:
      return "USR";
    case ImageFileType::kRel:
      return "REL";
    case ImageFileType::kCbm:
      return "CBM";
    case ImageFileType::kDir:
      return "DIR";
  }
  return "PRG";
}

Result<ImageDirectory> ReadImageDirectory(std::span<const std::uint8_t> image, ImageKind kind) {
  if (kind == ImageKind::kT64) return ReadTapeDirectory(image);
  return ReadDiskDirectory(image, kind);
}

Result<std::string> ReadImageFile(std::span<const std::uint8_t> image, ImageKind kind,
                                  const ImageEntry& entry) {
  if (entry.type == ImageFileType::kDir || entry.type == ImageFileType::kCbm) {
    return Fail(
        fmt::format("{} is a {} entry, not a file", entry.name, ImageFileTypeName(entry.type)));
  }
  if (kind == ImageKind::kT64) {
    // The checks run in this order so that no subtraction wraps: the offset must lie within the
    // image, and the size must be at least 2 before it is reduced by 2.
    if (entry.tape_offset > image.size() || entry.size < 2 ||
        entry.size - 2 > image.size() - entry.tape_offset) {
      return Fail(fmt::format("{} lies outside the tape image", entry.name));
    }
    // The output starts with the load address, low byte first, followed by the data.
    std::string out{static_cast<char>(entry.load_address & 0xFF),
                    static_cast<char>(entry.load_address >> 8)};
    Bytes data = image.subspan(entry.tape_offset, entry.size - 2);
    out.append(data.begin(), data.end());
    return out;
  }
  // The geometry is derived again from the image, so an entry read from another image's directory
  // is still checked against this one.
  Result<Geometry> geometry = GeometryOf(image.size(), kind);
  if (!geometry) return tl::unexpected(geometry.error());
  Result<std::vector<Bytes>> chain = FollowChain(image, *geometry, entry.track, entry.sector);
  if (!chain) return Fail(fmt::format("damaged file {}: {}", entry.name, chain.error()));
  std::string out;
  for (std::size_t i = 0; i < chain->size(); ++i) {
    Bytes sector = (*chain)[i];
    const bool last = i + 1 == chain->size();
    // The last sector's link byte marks its final used byte. A value of 0 or 1 still yields an
    // empty range, never a reversed one.
    const std::size_t end = last ? std::max<std::size_t>(sector[1] + 1u, 2) : kSectorSize;
    out.append(sector.begin() + 2, sector.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

// Swaps the case of ASCII letters and leaves everything else as it is: "Games" becomes "gAMES".
std::string PowerOnName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return shown;
}

std::string MemberName(const ImageEntry& entry) {
  std::string type(ImageFileTypeName(entry.type));
  // Each type name is three capital letters, so this lower-cases it: a PRG entry named "games"
  // becomes "games.prg".
  for (char& c : type) c = static_cast<char>(c - 'A' + 'a');
  return entry.name + "." + type;
}

Status CheckImageSize(std::uint64_t size, ImageKind kind) {
  if (kind == ImageKind::kT64) return {};
  // The upper bound is checked first, so the cast to size_t below never truncates a 64-bit size.
  // Any T64 size is accepted.
  if (size > MaxImageSize(kind)) {
    return Fail(fmt::format("{} bytes is not the size of such a disk image", size));
  }
  Result<Geometry> geometry = GeometryOf(static_cast<std::size_t>(size), kind);
  if (!geometry) return tl::unexpected(geometry.error());
  return {};
}

}  // namespace kelvo::cbm
