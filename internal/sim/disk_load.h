#pragma once

// A file looked up on a drive as the C64's LOAD asks for it: the drive on that bus number,
// the disk in it, the first PRG file whose name matches the typed one ('*' for the rest of
// the name, '?' for one character, an optional "0:" in front).

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/sim/drive_state.h"

namespace kelvo::sim {

// Why a LOAD finds nothing, each fault a BASIC error message.
enum class LoadFault { kNone, kMissingFileName, kIllegalDevice, kDeviceNotPresent, kFileNotFound };

struct DiskFile {
  LoadFault fault = LoadFault::kNone;
  std::string bytes;  // the file as the drive sends it: load address first
};

// `name` is the PETSCII text between the quotes.
DiskFile FindDiskFile(const DriveState& drives, int device, std::string_view name);

// Whether directory name `entry` (as the image reader gives it) matches the typed PETSCII
// `pattern`.
bool FileNameMatches(std::string_view pattern, std::string_view entry);

}  // namespace kelvo::sim
