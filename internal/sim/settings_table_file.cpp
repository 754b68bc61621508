// A settings table read at run time (kelvo-sim --settings FILE), in the form of the
// built-in table's source. Every limit the simulated settings rely on is checked here, so
// that a table that loads never makes the device index past a list.

#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/sim/settings_table.h"

namespace kelvo::sim {
namespace {

using TableJSON = nlohmann::json;

// Far beyond any device's; it keeps a hostile file from making every listing huge.
constexpr std::size_t kMaxTableItems = 100000;

// Maps the file's "type" text to a kind, with "strfunc" standing for kPresets. Any other text
// gives nullopt, and so does the "" that TextMember returns for a missing type; ReadItem refuses
// the item in that case.
std::optional<SettingKind> KindNamed(const std::string& type) {
  if (type == "value") return SettingKind::kValue;
  if (type == "enum") return SettingKind::kEnum;
  if (type == "string") return SettingKind::kString;
  if (type == "strfunc") return SettingKind::kPresets;
  if (type == "password") return SettingKind::kPassword;
  return std::nullopt;
}

// Takes only an integer JSON number that fits in an int. A float, a string or a missing key gives
// nullopt. For example, "max": 4294967296 is past int's range, so ReadItem refuses it with its
// "min" <= "max" message.
std::optional<int> IntMember(const TableJSON& object, const char* key) {
  auto member = object.find(key);
  if (member == object.end() || !member->is_number_integer()) return std::nullopt;
  const std::int64_t value = member->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// A missing key and a non-string value both read as "". A category or item without a name
// therefore fails the emptiness checks instead of throwing.
std::string TextMember(const TableJSON& object, const char* key) {
  auto member = object.find(key);
  return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

// A list of texts, or nullopt when `key` holds anything else.
std::optional<std::vector<std::string>> TextList(const TableJSON& object, const char* key) {
  auto member = object.find(key);
  // An absent or null list counts as an empty list rather than an error, so an item kind that has
  // no choices needs no key.
  if (member == object.end() || member->is_null()) return std::vector<std::string>{};
  if (!member->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const TableJSON& text : *member) {
    if (!text.is_string()) return std::nullopt;
    texts.push_back(text.get<std::string>());
  }
  return texts;
}

// The presets of a strfunc item: those the file lists, else "" and the default, as the
// device offers for most of them.
std::vector<std::string> PresetsOf(const TableJSON& item, std::vector<std::string> listed) {
  // A non-empty listed set is kept as it stands; the fallback below is built only when the file
  // lists none.
  if (!listed.empty()) return listed;
  std::vector<std::string> presets{""};
  const std::string fallback = TextMember(item, "default");
  if (!fallback.empty()) presets.push_back(fallback);
  return presets;
}

// One item's definition; its texts and choices kept in `table`.
Result<SettingDef> ReadItem(SettingsTable& table, const TableJSON& item, const std::string& at) {
  if (!item.is_object()) return Fail(at + ": an item is an object");
  const std::optional<SettingKind> kind = KindNamed(TextMember(item, "type"));
  const std::optional<int> min = IntMember(item, "min");
  const std::optional<int> max = IntMember(item, "max");
  // Every kind needs all four of these. They are checked before any text is kept, so a refused
  // item leaves nothing half read.
  if (TextMember(item, "name").empty() || !kind || !min || !max || *min > *max) {
    return Fail(at + ": an item needs a \"name\", a known \"type\" and whole \"min\" <= \"max\"");
  }
  // An enum's choices come from "values", and every other kind's come from "presets". Either key
  // must hold only texts, even for kinds that never keep them.
  std::optional<std::vector<std::string>> choices =
      TextList(item, *kind == SettingKind::kEnum ? "values" : "presets");
  if (!choices) return Fail(at + ": its choices are a list of texts");
  // The default and choices start empty; each kind's branch below fills only the fields that kind
  // uses.
  SettingDef def{table.Keep(TextMember(item, "name")),   *kind, *min, *max,
                 table.Keep(TextMember(item, "format")), 0,     "",   {}};
  if (*kind == SettingKind::kEnum) {
    const std::optional<int> index = IntMember(item, "default_index");
    // With min >= 0 and max < the number of values, every index from min to max names a choice.
    // For example, one value with max 1 fails because 1 >= 1. The default index is held to 0..max.
    if (*min < 0 || static_cast<std::size_t>(*max) >= choices->size() || !index || *index < 0 ||
        *index > *max) {
      return Fail(at +
                  ": an enum's \"min\" to \"max\" and \"default_index\" lie within its "
                  "\"values\"");
    }
    def.default_number = *index;
    def.choices = table.KeepChoices(std::move(*choices));
  } else if (*kind == SettingKind::kValue) {
    const std::optional<int> fallback = IntMember(item, "default");
    if (!fallback || *fallback < *min || *fallback > *max) {
      return Fail(at + ": a value's \"default\" is a whole number from \"min\" to \"max\"");
    }
    def.default_number = *fallback;
  } else {
    // max must not be negative, so that the cast to size_t is meaningful; the default must then
    // fit. For example, max 2 with default "abc" (3 characters) is refused.
    if (*max < 0 || TextMember(item, "default").size() > static_cast<std::size_t>(*max)) {
      return Fail(at + ": a text's \"default\" has at most \"max\" characters");
    }
    def.default_text = table.Keep(TextMember(item, "default"));
    // Only strfunc items keep choices; string and password items leave them empty.
    if (*kind == SettingKind::kPresets) {
      def.choices = table.KeepChoices(PresetsOf(item, std::move(*choices)));
    }
  }
  return def;
}

}  // namespace

// A deque never moves its elements when one is appended, so every view returned earlier stays
// valid as the table grows.
std::string_view SettingsTable::Keep(std::string text) {
  return texts_.emplace_back(std::move(text));
}

std::span<const std::string_view> SettingsTable::KeepChoices(std::vector<std::string> choices) {
  // The list of views is kept in its own deque for the same reason, so the returned span stays
  // valid.
  std::vector<std::string_view>& kept = choices_.emplace_back();
  for (std::string& choice : choices) kept.push_back(Keep(std::move(choice)));
  return kept;
}

void SettingsTable::AddCategory(std::string name, std::string alt_name,
                                std::vector<SettingDef> items) {
  // The category's span points into the vector kept in items_, not into the caller's vector. An
  // empty alt_name is kept as an empty view.
  const std::vector<SettingDef>& kept = items_.emplace_back(std::move(items));
  categories_.push_back({Keep(std::move(name)), kept, Keep(std::move(alt_name))});
}

Result<std::shared_ptr<const SettingsTable>> ReadSettingsTable(std::string_view json) {
  // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
  const TableJSON document = TableJSON::parse(json, nullptr, false);
  if (document.is_discarded()) return Fail("the settings table is no valid JSON");
  if (!document.is_object() || !document.contains("categories") ||
      !document["categories"].is_array()) {
    return Fail("the settings table has no list \"categories\"");
  }
  auto table = std::make_shared<SettingsTable>();
  // Counts items across all categories. The check runs before each item is read, so the 100001st
  // item fails the whole table.
  std::size_t total = 0;
  const TableJSON& categories = document["categories"];
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const TableJSON& category = categories[c];
    const std::string where = fmt::format("categories[{}]", c);
    if (!category.is_object() || TextMember(category, "name").empty() ||
        !category.contains("items") || !category["items"].is_array()) {
      return Fail(where + ": a category needs a \"name\" and a list \"items\"");
    }
    std::vector<SettingDef> items;
    for (std::size_t i = 0; i < category["items"].size(); ++i) {
      if (++total > kMaxTableItems) return Fail(fmt::format("more than {} items", kMaxTableItems));
      Result<SettingDef> def =
          ReadItem(*table, category["items"][i], fmt::format("{}.items[{}]", where, i));
      // The first bad item ends the read, and its error already names where it is.
      if (!def) return tl::unexpected(def.error());
      items.push_back(*def);
    }
    table->AddCategory(TextMember(category, "name"), TextMember(category, "alt_name"),
                       std::move(items));
  }
  // A table with no categories is refused, while a category with no items is accepted.
  if (table->categories().empty()) return Fail("the settings table lists no category");
  return std::shared_ptr<const SettingsTable>(std::move(table));
}

}  // namespace kelvo::sim
