#include "internal/platform/interfaces.h"

#include <fmt/format.h>

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on
#include <memory>

#include "internal/platform/utf16.h"
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#endif

namespace kelvo::platform {

std::string FormatIPv4(std::uint32_t address) {
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

std::string BroadcastAddress(const IPv4Interface& network) {
  if (network.prefix_length >= 31) return "";
  const std::uint32_t host_bits =
      network.prefix_length == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> network.prefix_length);
  return FormatIPv4(network.address | host_bits);
}

#ifdef _WIN32

Result<std::vector<IPv4Interface>> ListIPv4Interfaces() {
  constexpr ULONG kFlags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // The size needed can grow between two calls when an adapter appears: ask a few times.
  ULONG size = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<unsigned char[]>(size);
    result = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  if (result == ERROR_NO_DATA) return std::vector<IPv4Interface>{};
  if (result != NO_ERROR) {
    return Fail(fmt::format("cannot list the network interfaces (error {})", result));
  }
  std::vector<IPv4Interface> found;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    const std::string name =
        adapter->FriendlyName != nullptr
            ? UTF8FromUTF16(reinterpret_cast<const char16_t*>(adapter->FriendlyName))
            : std::string(adapter->AdapterName);
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(address);
      found.push_back({name, ntohl(in->sin_addr.s_addr), unicast->OnLinkPrefixLength});
    }
  }
  return found;
}

#else

namespace {

unsigned PrefixOf(std::uint32_t netmask) {
  unsigned bits = 0;
  while (bits < 32 && (netmask & (0x80000000u >> bits)) != 0) ++bits;
  return bits;
}

}  // namespace

Result<std::vector<IPv4Interface>> ListIPv4Interfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return Fail(fmt::format("cannot list the network interfaces: {}", std::strerror(errno)));
  }
  std::vector<IPv4Interface> found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = entry->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_BROADCAST) == 0) {
      continue;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
    found.push_back({entry->ifa_name != nullptr ? entry->ifa_name : "",
                     ntohl(address->sin_addr.s_addr),
                     netmask != nullptr ? PrefixOf(ntohl(netmask->sin_addr.s_addr)) : 32});
  }
  ::freeifaddrs(list);
  return found;
}

#endif

}  // namespace kelvo::platform
