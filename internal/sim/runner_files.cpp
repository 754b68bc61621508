/*
 * Checks the bytes given to a runner or drive before they are used, without copying them. The
 * Program and SIDTune data fields are subspans of the input, so the caller's buffer must outlive
 * them. Header fields are read with BigEndian and checked against the file's size before any span
 * is taken.
 */
#include "internal/sim/runner_files.h"

#include <algorithm>
#include <cstring>

namespace kelvo::sim {
namespace {

// Reads `width` bytes, most significant first: 12 34 gives 0x1234. The caller must keep at + width
// within the file.
std::uint32_t BigEndian(FileBytes file, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | file[at + i];
  return value;
}

bool StartsWith(FileBytes file, std::string_view prefix) {
  return file.size() >= prefix.size() &&
         std::memcmp(file.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

Program CheckProgram(FileBytes file) {
  Program program;
  if (file.size() < 2) return program;
  // Low byte first: 01 08 gives $0801.
  program.load_address = static_cast<std::uint16_t>(file[0] | file[1] << 8);
  program.data = file.subspan(2);
  // A load at $FFF0 with 32 data bytes keeps 0x10000 - 0xFFF0 = 16 of them.
  program.data = program.data.first(
      std::min<std::size_t>(program.data.size(), 0x10000 - program.load_address));
  return program;
}

DeviceResult<SIDTune> CheckSID(FileBytes file, std::int64_t songnr) {
  // Version 1 headers are 0x76 bytes long, later ones 0x7C.
  if (!StartsWith(file, "PSID") && !StartsWith(file, "RSID")) return subsys::WrongFileFormat();
  if (file.size() < 0x76) return subsys::WrongFileFormat();
  SIDTune tune;
  const std::uint32_t data_offset = BigEndian(file, 0x06, 2);
  tune.load_address = static_cast<std::uint16_t>(BigEndian(file, 0x08, 2));
  tune.songs = static_cast<int>(BigEndian(file, 0x0E, 2));
  const int start_song = static_cast<int>(BigEndian(file, 0x10, 2));
  // An offset equal to the file size leaves empty data rather than failing.
  if (data_offset < 0x76 || data_offset > file.size()) return subsys::WrongFileFormat();
  tune.data = file.subspan(data_offset);
  if (tune.load_address == 0) {
    // The load address is the data's first two bytes, low byte first.
    if (tune.data.size() < 2) return subsys::WrongFileFormat();
    tune.load_address = static_cast<std::uint16_t>(tune.data[0] | tune.data[1] << 8);
    tune.data = tune.data.subspan(2);
  }
  // A load at $F000 with 0x1001 bytes ends at 0x10001, past 0x10000, so it is refused.
  if (tune.load_address + tune.data.size() > 0x10000) return subsys::SIDRollover();
  // This is tested before the song count, so 300 is an undefined command for any tune.
  if (songnr > 256) return subsys::UndefinedCommand();
  if (songnr > tune.songs) return subsys::InvalidSongNumber();
  // A start song of 0 is raised to 1.
  tune.song = songnr > 0 ? static_cast<int>(songnr) : std::max(start_song, 1);
  return tune;
}

DeviceResult<Cartridge> CheckCartridge(FileBytes file) {
  if (file.size() < 0x40) return Refuse(500, "Read operation on file failed");
  if (!StartsWith(file, "C64 CARTRIDGE   ") && !StartsWith(file, "C128 CARTRIDGE  ")) {
    return subsys::WrongFileFormat();
  }
  Cartridge cartridge;
  cartridge.hardware_type = static_cast<int>(BigEndian(file, 0x16, 2));
  const char* name = reinterpret_cast<const char*>(file.data() + 0x20);
  // The name holds at most 32 bytes and stops at the first NUL; 0x20 + 32 lies within the 0x40
  // checked above.
  cartridge.name.assign(name, strnlen(name, 32));
  // CHIP packets follow the header, each announcing its own length.
  std::size_t at = BigEndian(file, 0x10, 4);
  if (at < 0x40) return subsys::WrongFileFormat();
  // A tail shorter than a 16-byte packet header ends the loop and is then refused below because at
  // != size.
  while (at + 0x10 <= file.size()) {
    if (std::memcmp(file.data() + at, "CHIP", 4) != 0) return subsys::WrongFileFormat();
    const std::uint32_t length = BigEndian(file, at + 4, 4);
    const std::uint32_t image_size = BigEndian(file, at + 0x0E, 2);
    // Requiring length >= 0x10 also makes `at` grow on each pass.
    if (length < 0x10 + image_size || at + length > file.size()) return subsys::WrongFileFormat();
    ++cartridge.chips;
    at += length;
  }
  if (cartridge.chips == 0 || at != file.size()) return subsys::WrongFileFormat();
  return cartridge;
}

DeviceStatus CheckDiskImage(std::string_view type, FileBytes file) {
  // Each size is accepted with or without one error byte per sector.
  auto one_of_sizes = [&](std::size_t sectors) {
    return file.size() == sectors * 256 || file.size() == sectors * 257;
  };
  bool fits = false;
  if (type == "d64") {
    // 35 tracks give 683 sectors (174848 bytes, or 175531 with error bytes), and each further
    // track adds 17 sectors.
    for (std::size_t tracks = 35; tracks <= 42 && !fits; ++tracks) {
      fits = one_of_sizes(683 + 17 * (tracks - 35));
    }
  } else if (type == "d71") {
    fits = one_of_sizes(1366);
  } else if (type == "d81") {
    fits = one_of_sizes(3200);
  } else if (type == "g64") {
    fits = StartsWith(file, "GCR-1541");
  } else if (type == "g71") {
    fits = StartsWith(file, "GCR-1571");
  }
  // Any other type string leaves fits false and is refused the same way.
  if (!fits) return subsys::WrongFileFormat();
  return {};
}

}  // namespace kelvo::sim
