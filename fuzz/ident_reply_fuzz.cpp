// kelvo's reading of a discovery reply (a UDP datagram from anyone on the network), the
// merging of replies into devices, and the reading of an --address.
//
// Input: the datagram's bytes; the same bytes are also read as an --address text.
// A reply is trusted only when it echoes the token and names a product; merged devices keep
// their addresses sorted and each once; an accepted address has a host and a port.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/api/ident.h"

namespace {

constexpr std::string_view kToken = "kelvo-00112233aabbccdd";

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "ident_reply_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<kelvo::api::IdentReply> reply = kelvo::api::ParseIdentReply(input, kToken);
  if (reply) {
    Check(!reply->product.empty(), "a reply without a product trusted");
    Check(
        input.find(kToken) != std::string_view::npos || input.find("\\u") != std::string_view::npos,
        "a reply trusted without the token");
    std::vector<kelvo::api::FoundDevice> found;
    kelvo::api::AddIdentReply(found, *reply, "10.0.0.2");
    kelvo::api::AddIdentReply(found, *reply, "10.0.0.1");
    kelvo::api::AddIdentReply(found, *reply, "10.0.0.2");
    for (const kelvo::api::FoundDevice& device : found) {
      Check(std::is_sorted(device.addresses.begin(), device.addresses.end()),
            "addresses out of order");
      Check(std::adjacent_find(device.addresses.begin(), device.addresses.end()) ==
                device.addresses.end(),
            "an address listed twice");
    }
    Check(found.size() == (reply->unique_id.empty() ? 2u : 1u), "replies merged wrongly");
  }
  kelvo::Result<kelvo::api::IdentTarget> target = kelvo::api::ParseIdentTarget(input);
  if (target) Check(!target->host.empty() && target->port != 0, "an address without host or port");
  return 0;
}
