#pragma once

// The menu the device shows on the machine while its menu button is on, as the 2000 bytes
// of GET machine:menu_screen, in the firmware's own font: 1000 characters (ASCII in bits
// 0-6, bit 7 reverse video, the codes below 0x20 the frame pieces), then a colour byte for
// each (foreground in bits 0-3, background in bits 4-7). Row 0 is the title, Ident's menu
// header in white; rows 1 and 24 are light grey lines, the current path written over the
// lower one. Between them the simulator's file browser lists the folders at the top of its
// storage, the first one under the selection bar.

#include <string>

namespace kelvo::sim {

class Device;

std::string MenuScreenBytes(const Device& device);

}  // namespace kelvo::sim
