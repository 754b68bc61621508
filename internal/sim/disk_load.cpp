/*
 * Looks up a file for the C64's LOAD on an emulated floppy. FindDiskFile rejects bad device
 * numbers and empty names, then picks the first present, enabled floppy among `a` and `b` whose
 * bus id is the device and that holds a disk. It strips a drive prefix and reads the image's
 * directory for D64, D71 or D81 only. It returns the first PRG entry that FileNameMatches accepts.
 * FileNameMatches uses DirectoryChar to spell each typed code the way the image reader spells
 * directory names. Every failure is returned as a LoadFault with no bytes.
 */
#include "internal/sim/disk_load.h"

#include <optional>
#include <span>

#include "internal/cbm/image_dir.h"

namespace kelvo::sim {
namespace {

// A typed PETSCII character as the image reader writes it in a directory name: unshifted
// letters in lower case, shifted ones in capitals, what no file name may hold as '_'.
char DirectoryChar(std::uint8_t code) {
  // Unshifted letters become lower case: code 0x48 gives 0x48 - 0x41 + 'a' = 'h'.
  if (code >= 0x41 && code <= 0x5A) return static_cast<char>(code - 0x41 + 'a');
  // Shifted letters become capitals: 0xC1 gives 'A'.
  if (code >= 0xC1 && code <= 0xDA) return static_cast<char>(code - 0xC1 + 'A');
  // Codes from space to 0x40 pass unchanged, except the characters listed here, which become '_'.
  const bool plain =
      code >= 0x20 && code <= 0x40 &&
      std::string_view("/\\:*?\"<>|").find(static_cast<char>(code)) == std::string_view::npos;
  if (plain || code == 0x5B || code == 0x5D) return static_cast<char>(code);
  return '_';
}

std::optional<cbm::ImageKind> ReadableKind(std::string_view image_type) {
  if (image_type == "d64") return cbm::ImageKind::kD64;
  if (image_type == "d71") return cbm::ImageKind::kD71;
  if (image_type == "d81") return cbm::ImageKind::kD81;
  return std::nullopt;  // GCR images hold no sectors the reader could follow
}

const FloppyDrive* DriveOnBus(const DriveState& drives, int device) {
  for (const DriveName name : {DriveName::kA, DriveName::kB}) {
    const FloppyDrive& drive = drives.floppy(name);
    if (drive.present && drive.enabled && drive.bus_id == device) return &drive;
  }
  return nullptr;
}

DiskFile LoadFaultOnly(LoadFault fault) { return DiskFile{fault, {}}; }

}  // namespace

bool FileNameMatches(std::string_view pattern, std::string_view entry) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::uint8_t code = static_cast<std::uint8_t>(pattern[i]);
    // '*' accepts the rest of the entry, even none of it, so "AB*" matches both "ab" and "abcd".
    if (code == '*') return true;
    if (i >= entry.size()) return false;
    if (code != '?' && DirectoryChar(code) != entry[i]) return false;
  }
  // Without a '*', the lengths must be equal, so "AB" does not match "abc".
  return pattern.size() == entry.size();
}

DiskFile FindDiskFile(const DriveState& drives, int device, std::string_view name) {
  // Device 1 and numbers no floppy uses get past these checks and end as kDeviceNotPresent below.
  if (device == 0 || device == 2 || device == 3) return LoadFaultOnly(LoadFault::kIllegalDevice);
  // Serial devices need a name; the datasette is not there.
  if (device >= 4 && name.empty()) return LoadFaultOnly(LoadFault::kMissingFileName);
  const FloppyDrive* drive = DriveOnBus(drives, device);
  if (drive == nullptr || drive->image_file.empty())
    return LoadFaultOnly(LoadFault::kDeviceNotPresent);
  // "0:GAME" and ":GAME" both become "GAME".
  if (name.size() >= 2 && name[1] == ':' && name[0] >= '0' && name[0] <= '9') {
    name.remove_prefix(2);
  } else if (name.starts_with(':')) {
    name.remove_prefix(1);
  }
  const std::optional<cbm::ImageKind> kind = ReadableKind(drive->image_type);
  // GCR images (g64, g71) and unknown types report a missing file, not a missing device.
  if (!kind) return LoadFaultOnly(LoadFault::kFileNotFound);
  const std::span<const std::uint8_t> image(
      reinterpret_cast<const std::uint8_t*>(drive->image_bytes.data()), drive->image_bytes.size());
  const Result<cbm::ImageDirectory> directory = cbm::ReadImageDirectory(image, *kind);
  if (!directory) return LoadFaultOnly(LoadFault::kFileNotFound);
  for (const cbm::ImageEntry& entry : directory->entries) {
    if (entry.type != cbm::ImageFileType::kPRG || !FileNameMatches(name, entry.name)) continue;
    Result<std::string> bytes = cbm::ReadImageFile(image, *kind, entry);
    // A matching entry that cannot be read ends the search; later matches are not tried.
    if (!bytes) return LoadFaultOnly(LoadFault::kFileNotFound);
    return DiskFile{LoadFault::kNone, std::move(*bytes)};
  }
  return LoadFaultOnly(LoadFault::kFileNotFound);
}

}  // namespace kelvo::sim
