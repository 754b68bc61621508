#pragma once

// The parts of the device's hardware that change what its services answer. The simulator
// is a C64 Ultimate, which has them all; each can be left out to answer as hardware
// without it does.

#include <optional>
#include <string_view>

namespace kelvo::sim {

struct Hardware {
  // Ultimate 64 class: the debug register, power-off, data streams, keyboard and joystick
  // injection, a core version.
  bool u64_class = true;
  bool sampler = true;            // the sampler module that plays MOD files
  bool drive_b = true;            // a second floppy drive
  bool multi_mode_drives = true;  // floppies that can also be a 1571 or 1581
};

// The names of the parts that can be left out, as a comma-separated list takes them.
inline constexpr std::string_view kHardwareParts = "u64, sampler, drive-b, 1571-1581";

// The hardware without the parts named in `list` ("sampler,drive-b"); nothing for a name
// that is no part. An empty list leaves everything in.
std::optional<Hardware> HardwareWithout(std::string_view list);

}  // namespace kelvo::sim
