#pragma once

// Reading the configuration file: TOML whatever the file's extension, keys matched without
// regard to case. Top-level keys hold the settings; the tables under `devices` name devices.

#include <map>
#include <string>
#include <string_view>

#include "internal/config/convert.h"
#include "internal/util/result.h"

namespace kelvo::config {

// Top-level values by lower-case key. Tables are left out: they set nothing.
using FileValues = std::map<std::string, RawValue, std::less<>>;

// The line of each top-level key's value by lower-case key, for messages.
using KeyLines = std::map<std::string, std::size_t, std::less<>>;

// One `[devices.NAME]` table: its values by lower-case key and the line of each.
struct DeviceTable {
  FileValues values;
  KeyLines lines;
};

// The named devices by name, as written (names are matched exactly).
using DeviceTables = std::map<std::string, DeviceTable, std::less<>>;

// Parses TOML text; `source` names it in messages. Of keys that differ only in case, the
// one written last wins. Fails with "While parsing config: <reason> (line L, column C)",
// also when `devices` is no table of tables. Fills `lines`, when given, with the line of each
// value kept, and `devices` with the named devices.
Result<FileValues> ParseConfigText(std::string_view text, std::string_view source,
                                   KeyLines* lines = nullptr, DeviceTables* devices = nullptr);

// Reads and parses the file; fails with the reading error, or with the parsing error after
// the path ("<path>: While parsing config: ...").
Result<FileValues> ReadConfigFile(const std::string& path, KeyLines* lines = nullptr,
                                  DeviceTables* devices = nullptr);

}  // namespace kelvo::config
