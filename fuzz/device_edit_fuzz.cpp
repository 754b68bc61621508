// The edit of a user's configuration file by `discover --save`.
//
// Input: the file's text.
// An edit that succeeds gives a file that parses (as the settings loader reads it) in which
// devices.lab.host is the new host.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/config/config_file.h"
#include "internal/config/device_edit.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "device_edit_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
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
