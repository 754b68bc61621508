#include "internal/config/device_edit.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "internal/config/config_file.h"
#include "internal/config/settings_edit.h"
#include "internal/config/text_edit.h"

namespace kelvo::config {
namespace {

constexpr std::int64_t kDefaultHTTPPort = 80;

// Whether the device would be reached on another port than 80 without a port of its own:
// its table has one, or the file's top level sets another.
bool NeedsPort(std::string_view text, std::string_view name) {
  DeviceTables devices;
  Result<FileValues> values = ParseConfigText(text, "", nullptr, &devices);
  if (!values) return true;
  if (auto device = devices.find(name);
      device != devices.end() && device->second.values.count("port") != 0) {
    return true;
  }
  auto top = values->find("port");
  if (top == values->end()) return false;
  Result<std::int64_t> port = ToInt("port", top->second);
  return !port || *port != kDefaultHTTPPort;
}

}  // namespace

bool IsDeviceName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

Result<std::string> SetDeviceHost(std::string_view text, std::string_view name,
                                  std::string_view host, std::string_view note) {
  if (!IsDeviceName(name)) {
    return Fail(fmt::format("invalid device name \"{}\": use letters, digits, '-' and '_'", name));
  }
  return SetFileValue(text, KeyPath{std::string(name), "host"}, std::string(host), note);
}

Result<std::string> SaveDevice(std::string_view name, std::string_view host,
                               std::optional<std::int64_t> port, std::string_view note) {
  return EditConfigFile([&](std::string_view text) -> Result<std::string> {
    Result<std::string> edited = SetDeviceHost(text, name, host, note);
    if (!edited) return edited;
    // Port 80 goes into the table only where the file would otherwise give the device another.
    const KeyPath port_key{std::string(name), "port"};
    if (!port || (*port == kDefaultHTTPPort && !NeedsPort(*edited, name))) return edited;
    return SetFileValue(*edited, port_key, *port);
  });
}

}  // namespace kelvo::config
