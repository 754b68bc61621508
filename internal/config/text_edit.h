#pragma once

// Editing one value of the configuration file. The file is the user's: it is edited as text,
// so that every other line stays as it was, comments and order included, and the result is
// parsed again and compared with the intended document before it is handed back.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "internal/util/result.h"

namespace kelvo::config {

// A place in the file: a top-level key ("port"), a key of a named device ("devices.lab.host"),
// or, with `key` empty, a named device's whole table ("devices.lab").
struct KeyPath {
  std::string device;  // "" for the top level
  std::string key;     // in lower case

  // As the user writes it: "port", "devices.lab.host", "devices.lab".
  std::string Name() const;
};

// A value as the file holds it.
using FileValue = std::variant<std::string, std::int64_t, bool>;

// `text` with the value at `path` (a key, not a whole table) set: replaced where the key is
// written (of keys that differ only in case, the last, which is the one read), else added:
// a top-level key below the last top-level key (or above the first table), a device's key
// below its table's header, a device without a table in a [devices.NAME] table appended at
// the end with `note` (when not empty) as a comment above its first line. Fails when `text`
// is no valid TOML, and when the place is written in a form that a line edit cannot change
// without touching others (an inline table, an array), which is left to the user.
Result<std::string> SetFileValue(std::string_view text, const KeyPath& path,
                                 const FileValue& value, std::string_view note = "");

// `text` without the key at `path` (its whole line, with a comment after the value), or
// without the device's table (header to the next table, leaving a comment above that one).
// Fails when the file does not hold it, and as SetFileValue does.
Result<std::string> UnsetFileValue(std::string_view text, const KeyPath& path);

// The value as TOML writes it: a basic string with escapes, a decimal integer, true or false.
std::string TOMLLiteral(const FileValue& value);

}  // namespace kelvo::config
