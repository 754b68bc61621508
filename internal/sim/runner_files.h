#pragma once

// The checks the device makes on what a runner or a drive is given, before it starts or
// mounts it: a PRG's load address and fit in memory, a SID's PSID/RSID header and song
// number, a CRT's cartridge signature and chip packets, a disk image's size or signature.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/sim/device_error.h"

namespace kelvo::sim {

using FileBytes = std::span<const std::uint8_t>;

// The bytes of a file held in a string.
inline FileBytes BytesOf(const std::string& file) {
  return FileBytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

// A program: two bytes of load address (low byte first), then the bytes to place there.
struct Program {
  std::uint16_t load_address = 0;
  FileBytes data;
};
// The device DMA-loads whatever it is given: a file shorter than its load address loads
// nothing, and the bytes past $FFFF are left out.
Program CheckProgram(FileBytes file);

struct SIDTune {
  std::uint16_t load_address = 0;
  FileBytes data;
  int songs = 0;
  int song = 0;  // the one to play: `songnr`, or the tune's start song when that is 0
};
// `songnr` 0 or less plays the start song; one above the tune's count is refused, one above
// 256 is no command of the player at all.
DeviceResult<SIDTune> CheckSID(FileBytes file, std::int64_t songnr);

struct Cartridge {
  std::string name;
  int hardware_type = 0;
  int chips = 0;
};
DeviceResult<Cartridge> CheckCartridge(FileBytes file);

// `type` is one of d64 g64 d71 g71 d81 (lower case). D64, D71 and D81 must have one of
// their sizes (with or without error bytes); G64 and G71 their GCR signature.
DeviceStatus CheckDiskImage(std::string_view type, FileBytes file);

}  // namespace kelvo::sim
