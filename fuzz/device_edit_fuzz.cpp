// The edits of a user's configuration file by `discover --save` and `config set`/`unset`.
//
// Input: the file's text.
// An edit that succeeds gives a file that parses (as the settings loader reads it) in which
// devices.lab.host is the new host, the top-level port the new port, or the top-level host
// is gone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/config/config_file.h"
#include "internal/config/device_edit.h"
#include "internal/config/text_edit.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "device_edit_fuzz: %s\n", what);
  std::abort();
}

// The top-level edits: port set to 6464, host removed.
void CheckTopLevelEdits(std::string_view text) {
  using kelvo::config::KeyPath;
  if (kelvo::Result<std::string> set =
          kelvo::config::SetFileValue(text, KeyPath{"", "port"}, std::int64_t{6464})) {
    kelvo::Result<kelvo::config::FileValues> values =
        kelvo::config::ParseConfigText(*set, "fuzz");
    Check(values.has_value(), "a file with the port set that does not parse");
    auto port = values->find("port");
    Check(port != values->end() && std::get_if<std::int64_t>(&port->second) != nullptr &&
              *std::get_if<std::int64_t>(&port->second) == 6464,
          "the port is not the one set");
  }
  if (kelvo::Result<std::string> unset = kelvo::config::UnsetFileValue(text, KeyPath{"", "host"})) {
    kelvo::Result<kelvo::config::FileValues> values =
        kelvo::config::ParseConfigText(*unset, "fuzz");
    Check(values.has_value(), "a file with the host removed that does not parse");
    Check(values->count("host") == 0, "the host is still there after its removal");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckTopLevelEdits(text);
  kelvo::Result<std::string> edited =
      kelvo::config::SetDeviceHost(text, "lab", "10.0.0.64", "found\nby fuzz");
  if (!edited) return 0;
  kelvo::config::DeviceTables devices;
  kelvo::Result<kelvo::config::FileValues> values =
      kelvo::config::ParseConfigText(*edited, "fuzz", nullptr, &devices);
  Check(values.has_value(), "an edited file that does not parse");
  auto lab = devices.find("lab");
  Check(lab != devices.end(), "the device is missing after the edit");
  auto host = lab->second.values.find("host");
  Check(host != lab->second.values.end() && std::get_if<std::string>(&host->second) != nullptr &&
            *std::get_if<std::string>(&host->second) == "10.0.0.64",
        "the device's host is not the one saved");
  return 0;
}
