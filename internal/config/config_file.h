#pragma once

// Reading the configuration file: TOML whatever the file's extension, top-level keys only,
// keys matched without regard to case.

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

// Parses TOML text; `source` names it in messages. Of keys that differ only in case, the
// one written last wins. Fails with "While parsing config: <reason> (line L, column C)".
// Fills `lines`, when given, with the line of each value kept.
Result<FileValues> ParseConfigText(std::string_view text, std::string_view source,
                                   KeyLines* lines = nullptr);

// Reads and parses the file; fails with the reading error, or with the parsing error after
// the path ("<path>: While parsing config: ...").
Result<FileValues> ReadConfigFile(const std::string& path, KeyLines* lines = nullptr);

}  // namespace kelvo::config
