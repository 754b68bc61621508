/*
 * Reads fields from a decoded reply without failing: each look-up yields null, nothing or no
 * entries when a value is absent or of another kind.
 */
#include "cmd/kelvo/reply_fields.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace kelvo::app {

const std::string* NonEmptyText(const output::Map& object, std::string_view key) {
  const std::string* text = FieldAs<std::string>(object, key);
  return text != nullptr && !text->empty() ? text : nullptr;
}

std::optional<std::string> IntegerText(const output::Value& value) {
  if (const auto* i = value.Get<std::int64_t>()) return fmt::format("{}", *i);
  if (const auto* u = value.Get<std::uint64_t>()) return fmt::format("{}", *u);
  if (const auto* d = value.Get<double>()) {
    const double whole = std::trunc(*d);
    // Outside the 64-bit range a conversion would be undefined; the double's digits serve.
    if (whole >= -0x1p63 && whole < 0x1p63) {
      return fmt::format("{}", static_cast<std::int64_t>(whole));
    }
    return fmt::format("{:.0f}", whole);
  }
  return std::nullopt;
}

// Each entry's name and properties point into the reply, so the entries are valid only while the
// reply lives.
std::vector<FileEntry> FileEntries(const api::Response& reply) {
  std::vector<FileEntry> entries;
  if (const output::Map* single = FieldAs<output::Map>(reply.Data, "files")) {
    if (const std::string* name = FieldAs<std::string>(*single, "filename")) {
      entries.push_back({*name, single});
    }
    return entries;
  }
  const output::List* list = FieldAs<output::List>(reply.Data, "files");
  if (list == nullptr) return entries;
  for (const output::Value& element : *list) {
    const output::Map* object = element.Get<output::Map>();
    // List elements that are not objects, and object members whose value is not an object, are
    // skipped.
    if (object == nullptr) continue;
    for (const auto& [name, member] : *object) {
      if (const output::Map* file = member.Get<output::Map>()) entries.push_back({name, file});
    }
  }
  return entries;
}

}  // namespace kelvo::app
