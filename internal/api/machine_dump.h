#pragma once

// Showing memory read from the machine: the hex dump that `machine read-mem` prints and the
// compact hex of its JSON form.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::api {

// One line per 16 bytes, the last holding what remains:
//   "0400: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  |ABCDEFGHIJKLMNOP|\n"
// The address is start + offset as "%04X" (a sign and more digits when needed), the
// character column shows bytes 0x20-0x7E as themselves and the rest as ".". A short line
// keeps its bar in the column of a full line. No bytes give the empty text.
std::string FormatMemoryDump(std::string_view bytes, std::int64_t start);

// The bytes as lower-case hex, two digits each, no separators: "01ab".
std::string HexLower(std::string_view bytes);

}  // namespace kelvo::api
