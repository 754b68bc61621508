#pragma once

// The C64's ROMs, given by the user: kelvo-sim ships none. With them a memory read sees the
// bus as the CPU's banking leaves it (BASIC, KERNAL and the character ROM where the processor
// port maps them); without them it sees the RAM beneath.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "internal/util/result.h"

namespace kelvo::sim {

struct RomImages {
  std::array<std::uint8_t, 8192> basic{};
  std::array<std::uint8_t, 8192> kernal{};
  std::array<std::uint8_t, 4096> chargen{};
};

// The names looked for in the folder, each also with ".rom" or ".bin" after it.
inline constexpr const char* kRomFileNames[] = {"kernal", "basic", "chargen"};

// Reads the three images from `folder`. Fails naming the image that is missing, cannot be
// read or has the wrong size ("roms/kernal.rom is 4096 bytes: a KERNAL image is 8192").
Result<std::shared_ptr<const RomImages>> ReadRomImages(const std::string& folder);

}  // namespace kelvo::sim
