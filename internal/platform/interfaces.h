#pragma once

// The IPv4 networks this computer is on, for sending a broadcast into each: getifaddrs on
// POSIX systems, GetAdaptersAddresses on Windows.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::platform {

// One IPv4 address of an interface that is up, can broadcast and is no loopback.
struct IPv4Interface {
  std::string name;            // "eth0", "Wi-Fi"
  std::uint32_t address = 0;   // in host byte order
  unsigned prefix_length = 0;  // 24 for 255.255.255.0
  bool operator==(const IPv4Interface&) const = default;
};

// "192.168.1.20".
std::string FormatIPv4(std::uint32_t address);

// The subnet's broadcast address ("192.168.1.255" for 192.168.1.20/24); empty for a prefix of
// 31 or 32 bits, whose networks have no broadcast address.
std::string BroadcastAddress(const IPv4Interface& network);

// Every such address of the interfaces that are up now. Fails with the system's reason when
// the list cannot be read.
Result<std::vector<IPv4Interface>> ListIPv4Interfaces();

}  // namespace kelvo::platform
