/*
 * Keeps the state of the two floppies, the IEC drive and the printer. Eject empties a floppy of
 * its disk. ParseDriveName maps a route's drive name to the enum, ignoring case. ToJSON builds the
 * drive list: present floppies first, then the IEC drive and the printer.
 */
#include "internal/sim/drive_state.h"

#include "internal/sim/text.h"

namespace kelvo::sim {

void FloppyDrive::Eject() {
  image_file.clear();
  image_path.clear();
  image_type.clear();
  mode.clear();
  image_bytes.clear();
  // The next disk starts without the unsaved flag, which would otherwise block swapping it.
  unsaved_changes = false;
}

DriveName ParseDriveName(std::string_view name) {
  if (EqualsIgnoringAsciiCase(name, "a")) return DriveName::kA;
  if (EqualsIgnoringAsciiCase(name, "b")) return DriveName::kB;
  if (EqualsIgnoringAsciiCase(name, "softiec")) return DriveName::kSoftIec;
  return DriveName::kNone;
}

DriveState::DriveState() {
  a_.name = "a";
  b_.name = "b";
  // `a` keeps the struct defaults: bus 8 and enabled.
  b_.bus_id = 9;
  b_.enabled = false;
}

nlohmann::ordered_json DriveState::ToJSON() const {
  nlohmann::ordered_json drives = nlohmann::ordered_json::array();
  for (const FloppyDrive* drive : {&a_, &b_}) {
    // An absent floppy is left out, while the IEC drive and the printer are always listed.
    if (!drive->present) continue;
    nlohmann::ordered_json entry;
    entry["enabled"] = drive->enabled;
    entry["bus_id"] = drive->bus_id;
    entry["type"] = drive->type;
    // roms.at throws std::out_of_range if `type` has no ROM entry.
    entry["rom"] = drive->rom();
    entry["image_file"] = drive->image_file;
    entry["image_path"] = drive->image_path;
    drives.push_back({{drive->name, entry}});
  }
  // The floppies list `enabled` first, the IEC drive and the printer `bus_id`: clients that
  // hold the reply beside the device's see the same shape.
  nlohmann::ordered_json iec;
  iec["bus_id"] = iec_.bus_id;
  iec["enabled"] = iec_.enabled;
  iec["type"] = "DOS emulation";
  iec["last_error"] = iec_.last_error;
  iec["partitions"] = nlohmann::ordered_json::array(
      {{{"id", 0}, {"path", "/USB0/"}}, {{"id", 1}, {"path", "/SD/"}}});
  drives.push_back({{"IEC Drive", iec}});
  nlohmann::ordered_json printer;
  printer["bus_id"] = printer_.bus_id;
  printer["enabled"] = printer_.enabled;
  drives.push_back({{"Printer Emulation", printer}});
  return drives;
}

}  // namespace kelvo::sim
