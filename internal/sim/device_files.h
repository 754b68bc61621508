#pragma once

// The device's files as the REST handlers read them through the storage,
// failing with the texts of the device's file system ("FILE DOESN'T EXIST", "PATH DOESN'T
// EXIST", "INVALID NAME", "ACCESS DENIED", "DISK ERROR").

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "internal/sim/storage.h"
#include "internal/util/result.h"

namespace kelvo::sim {

// Files bigger than this are never read into memory; the largest thing a runner takes is a
// 16 MiB REU image for the MOD player.
inline constexpr std::uintmax_t kMaxDeviceFileRead = 16u << 20;

// The host path of an existing file or folder.
Result<std::filesystem::path> LocateExisting(const Storage& storage, std::string_view path);

// The whole file; folders give "ACCESS DENIED", files above kMaxDeviceFileRead "Out of
// memory".
Result<std::string> ReadDeviceFile(const Storage& storage, std::string_view path);

}  // namespace kelvo::sim
