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

}  // namespace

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
  // `ip` is host[:port], cut to 36 characters; the stream's own port when none is given. An
  // empty one means the "Data Streams" setting: a multicast group per stream.
  std::string ip = std::string(call.Param("ip")->substr(0, 36));
  if (ip.empty()) {
    const std::size_t index = static_cast<std::size_t>(*stream - device.streams.data());
    ip = fmt::format("239.0.1.{}:{}", 64 + index, (*stream)->default_port);
  }
  const std::size_t colon = ip.rfind(':');
  const std::string_view host = std::string_view(ip).substr(0, colon);
  int port = (*stream)->default_port;
  if (colon != std::string_view::npos) {
    const std::string_view digits = std::string_view(ip).substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) {
      return ErrorReply({400, "Invalid Parameter"});
    }
  }
  if (host.empty()) return ErrorReply({404, "Network Host Resolve Error"});
  // The video stream needs the debug stream's bandwidth, so starting it stops that one.
  if (std::string_view((*stream)->name) == "video") {
    DataStream* debug = FindStream(device, "debug");
    debug->active = false;
    debug->destination.clear();
  }
  (*stream)->active = true;
  (*stream)->destination = fmt::format("{}:{}", host, port);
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
