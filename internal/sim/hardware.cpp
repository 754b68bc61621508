/*
 * Turns a comma-separated list of part names into a Hardware with those parts switched off,
 * starting from a full one and failing on the first unknown name.
 */
#include "internal/sim/hardware.h"

namespace kelvo::sim {

std::optional<Hardware> HardwareWithout(std::string_view list) {
  Hardware hardware;
  if (list.empty()) return hardware;
  for (bool more = true; more;) {
    const std::size_t comma = list.find(',');
    const std::string_view part = list.substr(0, comma);
    // The last part has no comma after it; a trailing comma leaves an empty last part, which
    // matches no name and fails.
    more = comma != std::string_view::npos;
    if (more) list.remove_prefix(comma + 1);
    if (part == "u64") {
      hardware.u64_class = false;
    } else if (part == "sampler") {
      hardware.sampler = false;
    } else if (part == "drive-b") {
      hardware.drive_b = false;
    } else if (part == "1571-1581") {
      hardware.multi_mode_drives = false;
    } else {
      return std::nullopt;
    }
  }
  return hardware;
}

}  // namespace kelvo::sim
