/*
 * Turns a user's target text into a host and port, makes a random token and the request datagram
 * that carries it, checks each reply datagram against that same token, and merges accepted replies
 * into one entry per device. A discovery runs in this order: NewIdentToken once, IdentRequest with
 * that token, ParseIdentReply with the same token for every datagram received, AddIdentReply for
 * each accepted reply, and SortFoundDevices at the end. None of these functions keeps state
 * between calls; the token and the found list are owned by the caller.
 */
#include "internal/api/ident.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <tuple>

#include <fmt/format.h>

#include "internal/api/json_reader.h"

namespace kelvo::api {
namespace {

// The text fields of a reply, each of which must be text when present.
struct IdentTextField {
  // The name the key has in the reply's JSON object.
  std::string_view key;
  // A pointer to the IdentReply member this key fills, so one loop in ParseIdentReply can set
  // every text field from this table.
  std::string IdentReply::*field;
};

// Each entry is looked up once per reply; a key absent from the reply leaves its field empty.
constexpr IdentTextField kIdentTextFields[] = {
    {"hostname", &IdentReply::hostname},
    {"product", &IdentReply::product},
    {"firmware_version", &IdentReply::firmware_version},
    {"fpga_version", &IdentReply::fpga_version},
    {"core_version", &IdentReply::core_version},
    {"menu_header", &IdentReply::menu_header},
    {"unique_id", &IdentReply::unique_id},
};

// A host is a name or an address; anything that could not be either is refused here rather
// than sent to a resolver.
bool PlausibleHost(std::string_view host) {
  // An empty text or one over 253 characters is refused before any character is looked at.
  if (host.empty() || host.size() > 253) return false;
  // Only ASCII letters, digits, '.', '-' and '_' pass, so a space ("c64 u") or any colon left in
  // the host is refused.
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

}  // namespace

Result<IdentTarget> ParseIdentTarget(std::string_view text) {
  IdentTarget target;
  std::string_view host = text;
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    host = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port == 0 ||
        port > 65535) {
      return Fail(
          fmt::format("invalid address \"{}\": the port after ':' must be a number from 1 "
                      "to 65535",
                      text));
    }
    // The range check above guarantees the value fits in 16 bits.
    target.port = static_cast<std::uint16_t>(port);
  }
  // The host is checked after the port, so a text that is wrong in both places gets the port
  // message.
  if (!PlausibleHost(host)) {
    return Fail(fmt::format(
        "invalid address \"{}\": give an IPv4 address or a host name, optionally with :PORT",
        text));
  }
  target.host = std::string(host);
  return target;
}

std::string NewIdentToken() {
  std::random_device random;
  // Two draws are joined into one 64-bit value: the first fills the upper half and the second the
  // lower half.
  const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
  // The {:016x} format pads to 16 hex digits, so every token is 22 characters long.
  return fmt::format("kelvo-{:016x}", bits);
}

std::string IdentRequest(std::string_view token) {
  // The token is cut to the number of bytes the device echoes; a 40-byte token is sent as its
  // first 32 bytes, so that the echo can still match.
  return "json" + std::string(token.substr(0, kMaxIdentToken));
}

std::optional<IdentReply> ParseIdentReply(std::string_view datagram, std::string_view token) {
  std::optional<Map> data = ParseJSONObject(datagram);
  if (!data) return std::nullopt;
  auto echoed = data->find("your_string");
  if (echoed == data->end()) return std::nullopt;
  const std::string* echo = echoed->second.Get<std::string>();
  // The echo is compared with the token cut the same way IdentRequest cut it. An empty token is
  // rejected outright, so an empty echo never matches. A reply whose your_string is a mere prefix
  // of the token also fails.
  if (echo == nullptr || token.empty() || *echo != token.substr(0, kMaxIdentToken)) {
    return std::nullopt;
  }

  IdentReply reply;
  // A text field that is missing stays empty. A field that is present but not a string rejects the
  // whole reply.
  for (const IdentTextField& text : kIdentTextFields) {
    auto found = data->find(std::string(text.key));
    if (found == data->end()) continue;
    const std::string* value = found->second.Get<std::string>();
    if (value == nullptr) return std::nullopt;
    reply.*text.field = *value;
  }
  // Only a reply that names its product is taken as a device's answer.
  if (reply.product.empty()) return std::nullopt;
  // The flag is optional and stays false when absent. A value that is not a boolean, such as
  // "yes", rejects the reply.
  if (auto found = data->find("password_protected"); found != data->end()) {
    const bool* flag = found->second.Get<bool>();
    if (flag == nullptr) return std::nullopt;
    reply.password_protected = *flag;
  }
  return reply;
}

void AddIdentReply(std::vector<FoundDevice>& found, const IdentReply& reply,
                   const std::string& address) {
  // When the reply has a unique id, only the id decides the match. Without one, the reply matches
  // a device that also has no id and has already answered from this address. An id-less reply
  // therefore never merges into a device that has an id.
  auto same = std::find_if(found.begin(), found.end(), [&](const FoundDevice& device) {
    if (!reply.unique_id.empty()) return device.reply.unique_id == reply.unique_id;
    return device.reply.unique_id.empty() &&
           std::find(device.addresses.begin(), device.addresses.end(), address) !=
               device.addresses.end();
  });
  if (same == found.end()) {
    found.push_back(FoundDevice{reply, {address}});
    return;
  }
  // The latest reply speaks for the device: its name or password may just have changed.
  same->reply = reply;
  auto& addresses = same->addresses;
  // Each address is kept once, and the list is re-sorted, so the order does not depend on which
  // interface answered first.
  if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
    addresses.push_back(address);
    std::sort(addresses.begin(), addresses.end());
  }
}

void SortFoundDevices(std::vector<FoundDevice>& found) {
  // The comparison is lexicographic over the host name, then the unique id, then the address
  // lists. For example, "Office" sorts before "U64-Lab".
  std::sort(found.begin(), found.end(), [](const FoundDevice& a, const FoundDevice& b) {
    return std::tie(a.reply.hostname, a.reply.unique_id, a.addresses) <
           std::tie(b.reply.hostname, b.reply.unique_id, b.addresses);
  });
}

}  // namespace kelvo::api
