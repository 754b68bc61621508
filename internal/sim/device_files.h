#pragma once

// The device's files as the REST handlers use them: read and written through the storage,
// failing with the texts of the device's file system ("FILE DOESN'T EXIST", "PATH DOESN'T
// EXIST", "INVALID NAME", "ACCESS DENIED", "DISK ERROR").

#include <cstdint>
#include <filesystem>
#include <span>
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

// Creates or replaces the file. The folder must exist and lie on a medium ("/USB0/x", not
// "/x"); a folder of the same name gives "ACCESS DENIED".
Status WriteDeviceFile(const Storage& storage, std::string_view path,
                       std::span<const std::uint8_t> bytes);

}  // namespace kelvo::sim
