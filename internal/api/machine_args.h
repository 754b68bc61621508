#pragma once

// Addresses, data and register values of the machine commands, read as the user types them
// and checked before anything is sent: the device reads what it cannot parse as 0, so an
// unchecked "$D020" would write to $0000.

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/util/result.h"

namespace kelvo::api {

// The largest number of bytes one PUT writemem carries.
inline constexpr std::size_t kMaxWriteMemBytes = 128;

// Hex digits with an optional "$" or "0x" prefix, any case: "D020", "d020", "$D020",
// "0xD020". Fails for anything else and for values above $FFFF.
Result<std::uint16_t> ParseAddress(std::string_view text);

// Fails when `count` bytes from `start` run past $FFFF.
Status CheckMemoryRange(std::uint16_t start, std::uint64_t count);

// Data for writemem: pairs of hex digits, 1 to kMaxWriteMemBytes bytes, returned in upper
// case as it is sent.
Result<std::string> ParseHexData(std::string_view text);

// One byte in hex ("FF", "$ff", "0x0F"), for the debug register.
Result<std::uint8_t> ParseHexByte(std::string_view text);

// The address as it is sent and shown: four upper-case hex digits.
std::string AddressHex(std::uint16_t address);

}  // namespace kelvo::api
