#pragma once

// The menu the device shows on the machine while its menu button is on, as the 2000 bytes
// of GET machine:menu_screen: 1000 screen codes of the 40x25 screen, then a colour for
// each. The simulator draws a menu of its own kind: a title, the firmware, the folders at
// the top of its storage as the menu's file browser lists them, and the keys that work.

#include <string>

namespace kelvo::sim {

class Device;

std::string MenuScreenBytes(const Device& device);

}  // namespace kelvo::sim
