#pragma once

// Typed look-ups in a decoded device reply. The device's JSON is loose (a field may be
// missing, empty or of another kind than documented), so every look-up answers "absent"
// rather than failing, and the renderers print what is there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/response.h"
#include "internal/output/value.h"

namespace kelvo::app {

// The value under `key` when it holds a T, else nullptr.
template <typename T>
const T* FieldAs(const output::Map& object, std::string_view key) {
  auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : found->second.Get<T>();
}

// The text under `key`; a missing key, another kind of value or "" all count as absent.
const std::string* NonEmptyText(const output::Map& object, std::string_view key);

// The integer part of a reply number in decimal, or nothing when the value is no number.
std::optional<std::string> IntegerText(const output::Value& value);

// One file of a `files` reply: its name and what the device told of it.
struct FileEntry {
  std::string_view name;
  const output::Map* properties;
};

// The files of a files-info reply. `files` holds either a list of objects that map each file
// name to its properties, or, as the device sends it for one file, a single object of
// properties named by its `filename`.
std::vector<FileEntry> FileEntries(const api::Response& reply);

}  // namespace kelvo::app
