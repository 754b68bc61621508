#pragma once

// The drives the device lists: the two emulated floppies `a` (bus 8, on) and `b` (bus 9,
// off), the software IEC drive and the printer. Routes address the floppies and the IEC
// drive by name, without regard to case.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::sim {

struct FloppyDrive {
  std::string name;  // "a", "b"
  bool enabled = true;
  int bus_id = 8;
  std::string type = "1541";  // drive mode: 1541, 1571 or 1581
  std::map<std::string, std::string, std::less<>> roms = {
      {"1541", "1541.rom"}, {"1571", "1571.rom"}, {"1581", "1581.rom"}};
  std::string image_file;   // "" when no disk is in
  std::string image_path;   // folder of the image, with a trailing '/'
  std::string image_type;   // d64, g64, d71, g71, d81
  std::string mode;         // readwrite, readonly, unlinked
  std::string image_bytes;  // the disk as mounted, for the machine's LOAD to read
  bool present = true;      // false on hardware without this drive
  // ROM files loaded for a mode that the drive refused (a wrong size); switching to that
  // mode fails until a good one is loaded.
  std::set<std::string, std::less<>> invalid_roms;
  // The disk was written where its file cannot follow (unlinked, or a read-only file): it
  // may not be swapped or ejected before it is saved. The simulator runs no drive code, so
  // nothing it serves writes to a disk; the state is kept for what the device does then.
  bool unsaved_changes = false;

  const std::string& rom() const { return roms.at(type); }
  void Eject();
};

struct IecDrive {
  bool enabled = false;
  int bus_id = 11;
  std::string last_error = "73,U64IEC ULTIMATE DOS V1.1,00,00";
};

struct Printer {
  bool enabled = false;
  int bus_id = 4;
};

// Which drive a route names.
enum class DriveName { kA, kB, kSoftIec, kNone };
DriveName ParseDriveName(std::string_view name);

class DriveState {
 public:
  DriveState();

  FloppyDrive& floppy(DriveName name) { return name == DriveName::kA ? a_ : b_; }
  const FloppyDrive& floppy(DriveName name) const { return name == DriveName::kA ? a_ : b_; }
  IecDrive& iec() { return iec_; }

  // The `drives` array of GET /v1/drives: one single-key object per drive.
  nlohmann::ordered_json ToJSON() const;

 private:
  FloppyDrive a_;
  FloppyDrive b_;
  IecDrive iec_;
  Printer printer_;
};

}  // namespace kelvo::sim
