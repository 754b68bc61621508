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

// Parses TOML text; `source` names it in messages. Of keys that differ only in case, the
// one written last wins. Fails with "While parsing config: <reason> (line L, column C)".
Result<FileValues> ParseConfigText(std::string_view text, std::string_view source);

// Reads and parses the file; fails with the reading or the parsing error.
Result<FileValues> ReadConfigFile(const std::string& path);

}  // namespace kelvo::config
