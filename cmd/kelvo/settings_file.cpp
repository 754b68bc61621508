/*
 * Reads the text of a settings file into a flat list of FileSetting, one per item, in the order
 * the file writes them. ReadSettingsText picks JSON when the first non-blank character is "{" and
 * TOML otherwise. Each reader turns every item into text or a decimal integer and passes it
 * through Add, which refuses empty names and text holding a quote, backslash or control character.
 * The TOML path runs the text through GuardTOMLText before toml++ parses it, then sorts the items
 * by source line. JSON keeps its document order and has no lines. The first fault ends the read.
 */
#include "cmd/kelvo/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include "internal/config/toml_guard.h"

namespace kelvo::app {
namespace {

using SettingsJSON = nlohmann::ordered_json;

std::string Where(int line) { return line > 0 ? fmt::format("line {}: ", line) : ""; }

// Why the device could not take `value`, if it could not. Its replies carry text unescaped:
// a quote or backslash in a stored value would break every later listing of the category.
std::optional<std::string> UnsafeText(std::string_view value) {
  // Each byte is checked alone, so bytes of 0x80 and above (UTF-8 text) pass, while a tab (0x09)
  // counts as a control character.
  for (char c : value) {
    if (c == '"' || c == '\\') return "a quote or backslash (the device cannot show them)";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control character";
  }
  return std::nullopt;
}

// Checks the names and the value of an item before it joins the list.
Status Add(std::vector<FileSetting>& out, FileSetting setting) {
  const std::string where = Where(setting.line);
  // Names are checked once per item, so "[\"\"]" followed by an item fails at the item's line (2
  // in the tests), and an empty category with no items is never refused.
  if (setting.category.empty()) return Fail(where + "a category has no name");
  if (setting.item.empty()) {
    return Fail(fmt::format("{}an item of '{}' has no name", where, setting.category));
  }
  // A number's value is decimal digits made by the readers themselves, so only text is scanned.
  if (!setting.number) {
    if (std::optional<std::string> unsafe = UnsafeText(setting.value)) {
      return Fail(fmt::format("{}the value of '{}' in '{}' holds {}", where, setting.item,
                              setting.category, *unsafe));
    }
  }
  out.push_back(std::move(setting));
  return {};
}

// Called only for nodes that are neither a string nor an integer, so anything left after these
// four kinds is a date or time.
std::string TOMLTypeName(const toml::node& node) {
  if (node.is_boolean()) return "true or false";
  if (node.is_floating_point()) return "a fraction";
  if (node.is_array()) return "a list";
  if (node.is_table()) return "a table";
  return "a date or time";
}

Status ReadTOMLCategory(const std::string& category, const toml::table& items,
                        std::vector<FileSetting>& out) {
  for (const auto& [key, node] : items) {
    // The line is taken from the key, not the value, and later orders the items.
    const int line = static_cast<int>(key.source().begin.line);
    FileSetting setting{category, std::string(key.str()), "", false, line};
    if (const toml::value<std::string>* text = node.as_string()) {
      setting.value = text->get();
    } else if (const toml::value<std::int64_t>* number = node.as_integer()) {
      // The integer is rewritten in decimal, so a hand-written 0x0A becomes "10".
      setting.value = fmt::format("{}", number->get());
      setting.number = true;
    } else {
      return Fail(fmt::format("{}'{}' in '{}' is {}; a setting is text or a whole number",
                              Where(line), setting.item, category, TOMLTypeName(node)));
    }
    if (Status added = Add(out, std::move(setting)); !added) return added;
  }
  return {};
}

Result<std::vector<FileSetting>> ReadTOML(std::string_view text) {
  Result<std::string> guarded = config::GuardTOMLText(text);
  if (!guarded) return Fail(guarded.error());
  toml::table document;
  try {
    document = toml::parse(*guarded);
  } catch (const toml::parse_error& error) {
    // toml++ reports its own line; the message is built like Where's prefix so that both kinds of
    // fault read alike.
    return Fail(fmt::format("line {}: {}", error.source().begin.line, error.description()));
  }
  std::vector<FileSetting> out;
  for (const auto& [key, node] : document) {
    // Only tables may stand at the top. A table nested inside a category reaches ReadTOMLCategory
    // as a node and is refused there as "a table".
    const toml::table* items = node.as_table();
    if (items == nullptr) {
      return Fail(
          fmt::format("{}'{}' stands outside a category; put it below a line "
                      "[\"<category>\"]",
                      Where(static_cast<int>(key.source().begin.line)), key.str()));
    }
    if (Status read = ReadTOMLCategory(std::string(key.str()), *items, out); !read) {
      return tl::unexpected(read.error());
    }
  }
  // toml++ orders keys by name; the file's order is the one its reader expects back.
  std::stable_sort(out.begin(), out.end(),
                   [](const FileSetting& a, const FileSetting& b) { return a.line < b.line; });
  // After the sort, items with lower lines come first, and items on one line keep toml++'s order.
  return out;
}

// ordered_json keeps the keys in the order they are written, so unlike TOML no sort is needed.
Result<std::vector<FileSetting>> ReadJSON(std::string_view text) {
  SettingsJSON document;
  try {
    document = SettingsJSON::parse(text);
  } catch (const SettingsJSON::exception& error) {
    // A syntax error or a number beyond a double. nlohmann names the line and column itself,
    // after an id of its own.
    std::string_view what = error.what();
    if (const std::size_t end = what.find("] "); end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
    return Fail(std::string(what));
  }
  // A top-level list or scalar is refused before any item is looked at.
  if (!document.is_object()) return Fail("the JSON is no object of categories");
  std::vector<FileSetting> out;
  for (const auto& [category, items] : document.items()) {
    if (!items.is_object()) {
      return Fail(fmt::format("'{}' is no object of items", category));
    }
    for (const auto& [item, value] : items.items()) {
      FileSetting setting{category, item, "", false, 0};
      if (value.is_string()) {
        setting.value = value.get<std::string>();
      } else if (value.is_number_integer()) {
        // An unsigned integer also counts as an integer here; dump writes it in decimal.
        setting.value = value.dump();
        setting.number = true;
      } else {
        // type_name gives nlohmann's own names, such as "null" or "array", and a fraction reads as
        // "number".
        return Fail(fmt::format("'{}' in '{}' is {}; a setting is text or a whole number", item,
                                category,
                                value.is_boolean() ? "true or false" : value.type_name()));
      }
      if (Status added = Add(out, std::move(setting)); !added) return tl::unexpected(added.error());
    }
  }
  return out;
}

}  // namespace

// Only blanks are skipped before the check. Text that is empty or all blanks goes to the TOML
// reader.
Result<std::vector<FileSetting>> ReadSettingsText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // The npos test keeps all-blank text from being indexed past its end.
  if (first != std::string_view::npos && text[first] == '{') return ReadJSON(text);
  return ReadTOML(text);
}

}  // namespace kelvo::app
