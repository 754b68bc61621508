// The machine's actions (reset, reboot, pause, resume, poweroff, menu_button), memory
// writes and reads by DMA, and the Ultimate 64's debug register.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/sim/menu_screen.h"
#include "internal/sim/numbers.h"
#include "internal/sim/rest_handlers.h"

namespace kelvo::sim::rest {
namespace {

// HexBytes refuses `data` longer than this many bytes; larger writes must come as an upload.
constexpr std::size_t kMaxQueryBytes = 128;

// Gives -1 for any character that is not a hex digit, and callers test for a negative result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Any parsed value outside 0..$FFFF is refused, including negative results.
DeviceResult<std::uint32_t> Address(const RestCall& call) {
  const std::int64_t address = ParseHex(*call.Param("address"));
  if (address < 0 || address > 0xFFFF) return Refuse(400, "Invalid address");
  return static_cast<std::uint32_t>(address);
}

// The bytes of `data`: two hex digits each; an odd last digit is ignored.
DeviceResult<std::vector<std::uint8_t>> HexBytes(std::string_view data) {
  // 257 digits give 128 bytes and pass the limit; 258 digits give 129 and are refused.
  const std::size_t count = data.size() / 2;
  if (count > kMaxQueryBytes) {
    return Refuse(
        400, "Maximum length of 128 bytes exceeded. Consider using POST method with attachment.");
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    // Both digits of a pair are checked before the byte is built. The reported position is the
    // character's index in `data`, so "0G" names position 1.
    for (std::size_t half = 0; half < 2; ++half) {
      const char c = data[2 * i + half];
      if (HexDigit(c) < 0) {
        return Refuse(400, fmt::format("Invalid char '{}' at position {}.", c, 2 * i + half));
      }
    }
    bytes.push_back(
        static_cast<std::uint8_t>(HexDigit(data[2 * i]) * 16 + HexDigit(data[2 * i + 1])));
  }
  return bytes;
}

// The headers mark the body as a binary attachment; only the body and headers are set here.
RestReply BinaryReply(std::string bytes) {
  RestReply reply;
  reply.headers = {{"Content-Type", "application/octet-stream"},
                   {"Content-Disposition", "attachment"}};
  reply.body = std::move(bytes);
  return reply;
}

}  // namespace

// A command that matches none of these branches changes nothing and still answers 200; menu_button
// toggles the menu.
RestReply MachineAction(Device& device, const RestCall& call) {
  MachineState& machine = device.machine;
  if (call.command == "reset") {
    machine.Reset();
  } else if (call.command == "reboot") {
    machine.Reboot();
  } else if (call.command == "pause") {
    machine.paused = true;
  } else if (call.command == "resume") {
    machine.paused = false;
  } else if (call.command == "poweroff") {
    // Power-off is refused with 501 unless the hardware is Ultimate 64-class.
    if (!device.options.hardware.u64_class) {
      return ErrorReply({501, "This command is not supported on this architecture"});
    }
    machine.PowerOff();
  } else if (call.command == "menu_button") {
    machine.menu_shown = !machine.menu_shown;
  }
  return JSONReply(200);
}

RestReply WriteMemory(Device& device, const RestCall& call) {
  DeviceResult<std::uint32_t> address = Address(call);
  if (!address) return ErrorReply(address.error());
  std::vector<std::uint8_t> bytes;
  // An upload is cut to kMemorySize bytes before the bounds check, and an empty upload gets 404.
  if (call.upload != nullptr) {
    if (call.upload->bytes.empty()) return ErrorReply({404, "Could not read data from attachment"});
    const std::size_t used = std::min(call.upload->bytes.size(), kMemorySize);
    bytes.assign(call.upload->bytes.begin(), call.upload->bytes.begin() + used);
  } else {
    DeviceResult<std::vector<std::uint8_t>> parsed = HexBytes(*call.Param("data"));
    if (!parsed) return ErrorReply(parsed.error());
    bytes = std::move(*parsed);
  }
  // An empty or one-digit `data` yields no bytes and ends here.
  if (bytes.empty()) return ErrorReply({400, "Use this API call to write at least one byte!"});
  // For example, address $FFFF with two bytes would run past $FFFF, so it is refused.
  if (*address + bytes.size() > kMemorySize) {
    return ErrorReply({400, "Memory write exceeds location $FFFF"});
  }
  // The write is done by DMA, which first takes the machine back from the menu.
  device.machine.menu_shown = false;
  device.machine.BusWrite(*address, bytes);
  // For example, three bytes at $1000 report "1000-1002".
  return JSONReply(
      200, {{"address", fmt::format("{:04X}-{:04X}", *address, *address + bytes.size() - 1)}});
}

RestReply MenuScreen(Device& device, const RestCall&) {
  if (!device.machine.menu_shown) return ErrorReply({404, "Menu screen unavailable."});
  return BinaryReply(MenuScreenBytes(device));
}

RestReply ReadMemory(Device& device, const RestCall& call) {
  DeviceResult<std::uint32_t> address = Address(call);
  if (!address) return ErrorReply(address.error());
  // Without `length`, 256 bytes are read.
  const std::int64_t length = ParseAutoBase(call.Param("length").value_or("256"));
  if (length < 0 || length > static_cast<std::int64_t>(kMemorySize)) {
    return ErrorReply({400, "Invalid length"});
  }
  // The sum is taken in 64 bits, so a large length cannot wrap past the check.
  if (*address + static_cast<std::uint64_t>(length) > kMemorySize) {
    return ErrorReply({400, "Memory read exceeds location $FFFF"});
  }
  device.machine.menu_shown = false;  // DMA, as for writes
  return BinaryReply(device.machine.BusRead(*address, static_cast<std::size_t>(length)));
}

RestReply DebugRegister(Device& device, const RestCall& call) {
  if (std::optional<std::string_view> value = call.Param("value")) {
    // Only the low byte is kept, so "1FF" stores $FF. The reply always carries the current value,
    // so a call without `value` just reads it.
    device.machine.debug_register = static_cast<std::uint8_t>(ParseHex(*value) & 0xFF);
  }
  return JSONReply(200, {{"value", fmt::format("{:02X}", device.machine.debug_register)}});
}

}  // namespace kelvo::sim::rest
