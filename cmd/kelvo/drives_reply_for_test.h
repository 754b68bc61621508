#pragma once

// A drive list as the device sends it, for the tests of the drives commands.

namespace kelvo::app::testing {

// The device's drive list: floppies a and b on 8 and 9, the IEC drive on 11, the printer
// on 4. Drive numbers are looked up here.
inline constexpr char kDrives[] = R"({"drives": [
  {"a": {"enabled": true, "bus_id": 8, "type": "1541", "rom": "1541.rom",
         "image_file": "games.d64", "image_path": "/USB0/games/"}},
  {"b": {"enabled": false, "bus_id": 9, "type": "1541", "rom": "1541.rom",
         "image_file": "", "image_path": ""}},
  {"IEC Drive": {"enabled": false, "bus_id": 11, "type": "DOS emulation",
                 "last_error": "73,U64IEC ULTIMATE DOS V1.1,00,00",
                 "partitions": [{"id": 0, "path": "/USB0/"}, {"id": 1, "path": "/SD/"}]}},
  {"Printer Emulation": {"enabled": false, "bus_id": 4}}
], "errors": []})";

}  // namespace kelvo::app::testing
