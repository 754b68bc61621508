// GET /v1/version and /v1/info, and the data streams' start and stop.

#include <charconv>

#include <fmt/format.h>

#include "internal/sim/identity.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/text.h"

namespace kelvo::sim::rest {
namespace {

DataStream* FindStream(Device& device, std::string_view name) {
  for (DataStream& stream : device.streams) {
    if (EqualsIgnoringAsciiCase(stream.name, name)) return &stream;
  }
  return nullptr;
}

// The stream the route names, or the device's refusal.
DeviceResult<DataStream*> AddressedStream(Device& device, const RestCall& call) {
  if (call.addressed.empty()) return Refuse(404, "No stream name given in path");
  DataStream* stream = FindStream(device, call.addressed);
  if (stream == nullptr) {
    return Refuse(404, fmt::format("Unrecognized stream name '{}'", call.addressed));
  }
  return stream;
}

// The stream's address in the "Data Streams" setting ("Stream VIC to", ...); its default
// when the settings table has no such item.
std::string StreamSetting(const Device& device, const DataStream& stream) {
  const std::size_t index = static_cast<std::size_t>(&stream - device.streams.data());
  constexpr std::string_view kItems[] = {"Stream VIC to", "Stream Audio to", "Stream Debug to"};
  const Settings& settings = device.settings;
  if (const std::optional<std::size_t> category = settings.FindCategory("Data Streams")) {
    if (const std::optional<std::size_t> item = settings.FindItem(*category, kItems[index])) {
      const nlohmann::ordered_json value = settings.Current(*category, *item);
      if (value.is_string()) return value.get<std::string>();
    }
  }
  return fmt::format("239.0.1.{}:{}", 64 + index, stream.default_port);
}

}  // namespace

std::optional<StreamAddress> ParseStreamAddress(std::string_view ip, int default_port) {
  const std::size_t colon = ip.find(':');
  StreamAddress address{std::string(ip.substr(0, colon)), default_port};
  if (colon == std::string_view::npos) return address;
  // Read as a decimal number: what follows the digits is passed over, and no digits at all
  // leave the stream's own port.
  std::string_view digits = ip.substr(colon + 1);
  digits = digits.substr(0, digits.find_first_not_of("0123456789"));
  if (digits.empty()) return address;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), address.port);
  if (ec != std::errc() || address.port < 1 || address.port > 65535) return std::nullopt;
  return address;
}

RestReply Version(Device&, const RestCall&) { return JSONReply(200, {{"version", "0.1"}}); }

RestReply Info(Device& device, const RestCall&) {
  nlohmann::ordered_json data;
  data["product"] = kSimProduct;
  data["firmware_version"] = std::string(FirmwareVersionName(device.options.firmware.version));
  data["fpga_version"] = kSimFPGAVersion;
  if (device.options.hardware.u64_class) data["core_version"] = kSimCoreVersion;
  data["hostname"] = device.options.hostname;
  if (!device.options.unique_id.empty()) data["unique_id"] = device.options.unique_id;
  return JSONReply(200, std::move(data));
}

RestReply StreamStart(Device& device, const RestCall& call) {
  DeviceResult<DataStream*> stream = AddressedStream(device, call);
  if (!stream) return ErrorReply(stream.error());
  // The video stream needs the debug stream's bandwidth: starting it stops that one first,
  // even when the start then fails.
  if (std::string_view((*stream)->name) == "video") {
    DataStream* debug = FindStream(device, "debug");
    debug->active = false;
    debug->destination.clear();
  }
  // `ip` is host[:port], cut to 36 characters; an empty one means the stream's address in
  // the "Data Streams" setting.
  std::string ip = std::string(call.Param("ip")->substr(0, 36));
  if (ip.empty()) ip = StreamSetting(device, **stream);
  const std::optional<StreamAddress> address = ParseStreamAddress(ip, (*stream)->default_port);
  if (!address) return ErrorReply({400, "Invalid Parameter"});
  if (address->host.empty()) return ErrorReply({404, "Network Host Resolve Error"});
  (*stream)->active = true;
  (*stream)->destination = fmt::format("{}:{}", address->host, address->port);
  return JSONReply(200);
}

RestReply StreamStop(Device& device, const RestCall& call) {
  DeviceResult<DataStream*> stream = AddressedStream(device, call);
  if (!stream) return ErrorReply(stream.error());
  (*stream)->active = false;
  (*stream)->destination.clear();
  return JSONReply(200);
}

}  // namespace kelvo::sim::rest
