/*
 * Checks configuration text the way Load checks the file it reads, without loading anything. The
 * text is parsed into top-level values, their lines and the device tables. Each known key of the
 * top level and of every device table then goes through Load's converter, stopping at the first
 * failure. Last, a non-empty default_device must name a table of the text. Errors carry Load's
 * prefixes, the path and the line.
 */
#include "internal/config/file_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/config/config_file.h"
#include "internal/config/convert.h"

namespace kelvo::config {
namespace {

// The conversion Load applies to each key; keys it does not know set nothing.
Status Converts(std::string_view key, const RawValue& value) {
  // map with an empty lambda drops the converted value, leaving only success or the conversion's
  // error.
  if (key == "port") return ToInt(key, value).map([](auto) {});
  if (key == "ftp_port") return ToPortNumber(key, value).map([](auto) {});
  if (key == "verbose" || key == "json") return ToSwitch(key, value).map([](auto) {});
  // Other keys pass here; Load only warns about them.
  if (key != "host" && key != "password" && key != "default_device") return {};
  Result<std::string> text = ToText(key, value);
  if (!text) return tl::unexpected(text.error());
  if (key != "password") return {};
  auto bad = std::find_if(text->begin(), text->end(), [](char c) {
    // Bytes are compared as unsigned char, so 0x80 to 0xFF pass and only bytes below 0x20 and DEL
    // fail, as in Load.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (bad == text->end()) return {};
  return Fail(fmt::format(
      "invalid password: it holds the control character \\x{:02x}; a password may hold "
      "printable characters only",
      static_cast<unsigned char>(*bad)));
}

Status CheckValues(const FileValues& values, const KeyLines& lines, const std::string& path) {
  for (const auto& [key, value] : values) {
    if (Status converted = Converts(key, value); !converted) {
      auto line = lines.find(key);
      return Wrap("error unmarshaling config",
                  fmt::format("{} (in {}{})", converted.error(), path,
                              line == lines.end() ? "" : fmt::format(", line {}", line->second)));
    }
  }
  return {};
}

}  // namespace

Status CheckConfigText(std::string_view text, const std::string& path) {
  KeyLines lines;
  DeviceTables devices;
  Result<FileValues> values = ParseConfigText(text, path, &lines, &devices);
  if (!values) return Wrap("error reading config file", fmt::format("{}: {}", path, values.error()));
  if (Status checked = CheckValues(*values, lines, path); !checked) return checked;
  for (const auto& [name, table] : devices) {
    if (Status checked = CheckValues(table.values, table.lines, path); !checked) return checked;
  }
  auto chosen = values->find("default_device");
  if (chosen == values->end()) return {};
  Result<std::string> name = ToText("default_device", chosen->second);
  // A default_device that is not text has already failed in CheckValues; an empty one asks for no
  // device.
  if (!name || name->empty() || devices.count(*name) != 0) return {};
  std::string names;
  for (const auto& [known, table] : devices) names += (names.empty() ? "" : ", ") + known;
  return Fail(fmt::format("unknown device \"{}\" (in {}, line {}): {} names {}", *name, path,
                          lines["default_device"], path,
                          names.empty() ? "no devices" : names));
}

}  // namespace kelvo::config
