#include "internal/config/config_file.h"

#include <tuple>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "internal/config/toml_guard.h"
#include "internal/platform/file_io.h"

namespace kelvo::config {
namespace {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// nullopt for tables, which carry no setting.
std::optional<RawValue> ToRaw(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return RawValue(std::string(*node.as_string()));
    case toml::node_type::integer:
      return RawValue(static_cast<std::int64_t>(*node.as_integer()));
    case toml::node_type::floating_point:
      return RawValue(static_cast<double>(*node.as_floating_point()));
    case toml::node_type::boolean:
      return RawValue(static_cast<bool>(*node.as_boolean()));
    case toml::node_type::table:
      return std::nullopt;
    case toml::node_type::array:
      return RawValue(Unconvertible{"array"});
    case toml::node_type::date:
      return RawValue(Unconvertible{"date"});
    case toml::node_type::time:
      return RawValue(Unconvertible{"time"});
    default:
      return RawValue(Unconvertible{"date-time"});
  }
}

// The values of one table by lower-case key, the one written last winning among keys that
// differ only in case. Tables inside it are left out: they set nothing.
void CollectValues(const toml::table& table, FileValues& values, KeyLines* lines) {
  // The table is ordered by key, not by position; "last written wins" needs the position.
  using Position = std::tuple<toml::source_index, toml::source_index>;
  std::map<std::string, Position, std::less<>> positions;
  for (const auto& [key, node] : table) {
    std::optional<RawValue> raw = ToRaw(node);
    if (!raw) continue;
    std::string lower = LowerAscii(key.str());
    const Position position{key.source().begin.line, key.source().begin.column};
    auto seen = positions.find(lower);
    if (seen != positions.end() && seen->second > position) continue;
    positions[lower] = position;
    if (lines != nullptr) (*lines)[lower] = key.source().begin.line;
    values[std::move(lower)] = std::move(*raw);
  }
}

// The tables under `devices`; each entry there must itself be a table.
Status CollectDevices(const toml::table& document, DeviceTables* devices) {
  for (const auto& [key, node] : document) {
    if (LowerAscii(key.str()) != "devices") continue;
    const toml::table* tables = node.as_table();
    if (tables == nullptr) {
      return Fail(fmt::format(
          "While parsing config: 'devices' must hold tables such as [devices.NAME] (line {})",
          key.source().begin.line));
    }
    for (const auto& [name, entry] : *tables) {
      const toml::table* table = entry.as_table();
      if (table == nullptr) {
        return Fail(
            fmt::format("While parsing config: devices.{} must be a table such as "
                        "[devices.{}] with host = \"...\" (line {})",
                        name.str(), name.str(), name.source().begin.line));
      }
      if (devices == nullptr) continue;
      DeviceTable& device = (*devices)[std::string(name.str())];
      CollectValues(*table, device.values, &device.lines);
    }
  }
  return {};
}

}  // namespace

Result<FileValues> ParseConfigText(std::string_view text, std::string_view source, KeyLines* lines,
                                   DeviceTables* devices) {
  Result<std::string> guarded = GuardTOMLText(text);
  if (!guarded) return Fail(fmt::format("While parsing config: {}", guarded.error()));
  toml::table document;
  try {
    document = toml::parse(*guarded, source);
  } catch (const toml::parse_error& error) {
    return Fail(fmt::format("While parsing config: {} (line {}, column {})", error.description(),
                            error.source().begin.line, error.source().begin.column));
  }

  if (Status checked = CollectDevices(document, devices); !checked) {
    return tl::unexpected(checked.error());
  }
  FileValues values;
  CollectValues(document, values, lines);
  return values;
}

Result<FileValues> ReadConfigFile(const std::string& path, KeyLines* lines, DeviceTables* devices) {
  Result<std::string> text = platform::ReadFile(path);
  if (!text) return tl::unexpected(text.error());
  Result<FileValues> values = ParseConfigText(*text, path, lines, devices);
  if (!values) return Fail(fmt::format("{}: {}", path, values.error()));
  return values;
}

}  // namespace kelvo::config
