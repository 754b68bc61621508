#pragma once

// The device's discovery service ("Ident", UDP port 64): the request kelvo sends, the reading
// of the replies, and the merging of replies into one entry per device. Pure functions; the
// network part is discover.h.
//
// A request that starts with "json" gets a JSON object back whose `your_string` echoes the
// request's next 32 bytes. kelvo puts a token of its own there and trusts only replies that
// echo it, so a stray datagram or an answer to another program's request is never shown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::api {

inline constexpr std::uint16_t kIdentPort = 64;
// The device echoes at most this many bytes of a request after "json".
inline constexpr std::size_t kMaxIdentToken = 32;

// Where a request goes: an IPv4 address or a host name, and the port.
struct IdentTarget {
  std::string host = {};
  std::uint16_t port = kIdentPort;
  bool operator==(const IdentTarget&) const = default;
};

// "ADDR" or "ADDR:PORT" (a port from 1 to 65535). Fails with a message naming the text.
Result<IdentTarget> ParseIdentTarget(std::string_view text);

// What one reply says about the device that sent it.
struct IdentReply {
  std::string hostname = {};
  std::string product = {};  // as the device writes it, often with its firmware release
  std::string firmware_version = {};
  std::string fpga_version = {};
  std::string core_version = {};  // Ultimate 64 class only
  std::string menu_header = {};
  std::string unique_id = {};  // empty when the device's setting is empty
  bool password_protected = false;
  bool operator==(const IdentReply&) const = default;
};

// A fresh token for one discovery: "kelvo-" and 16 random hex digits.
std::string NewIdentToken();

// The datagram that asks for a JSON reply echoing `token` (at most kMaxIdentToken bytes).
std::string IdentRequest(std::string_view token);

// The reply's fields, or nullopt for anything but the device's JSON answer to our request:
// no JSON object, a `your_string` other than `token`, no `product` text, or a known field of
// the wrong kind.
std::optional<IdentReply> ParseIdentReply(std::string_view datagram, std::string_view token);

// A device as discovery shows it: what it said and every address it answered from.
struct FoundDevice {
  IdentReply reply;
  std::vector<std::string> addresses;  // sorted, each once
};

// Adds a reply from `address` to `found`: a device with the same unique id (or, when the
// reply has none, the same address) gains the address; any other reply is a new device.
void AddIdentReply(std::vector<FoundDevice>& found, const IdentReply& reply,
                   const std::string& address);

// The devices in the order they are shown: by host name, then unique id, then address.
void SortFoundDevices(std::vector<FoundDevice>& found);

}  // namespace kelvo::api
