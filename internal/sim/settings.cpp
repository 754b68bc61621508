/*
 * Keeps three full sets of setting values, factory, current and flash, each a vector per category
 * in the order of the table's SettingDefs. Set checks text and writes it into the current set.
 * SaveToFlash, LoadFromFlash and ResetToDefault copy whole categories between the sets by wildcard
 * pattern. FlashText and RestoreFlash turn the flash set into JSON and back, and RestoreFlash then
 * makes current equal to flash. The categories come from the given table, or from
 * SettingCategories() when the table is null.
 */
#include "internal/sim/settings.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "internal/sim/numbers.h"
#include "internal/sim/storage.h"
#include "internal/util/ascii.h"

namespace kelvo::sim {
namespace {

// Values of these kinds live in the text field. All other kinds use the number field.
bool IsText(SettingKind kind) {
  return kind == SettingKind::kString || kind == SettingKind::kPresets ||
         kind == SettingKind::kPassword;
}

// Text kinds start from default_text with the number 0. Number kinds start with empty text.
SettingValue FactoryValue(const SettingDef& def) {
  if (IsText(def.kind)) return {0, std::string(def.default_text)};
  return {def.default_number, ""};
}

// The device's numbers are 32 bits wide: strtol stops at the largest one.
int ClampToInt(std::int64_t value) {
  // For example, 5000000000 becomes 2147483647, which Set then checks against the item's range.
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The choices become a JSON array of strings in table order.
nlohmann::ordered_json ChoiceList(std::span<const std::string_view> choices) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::string_view choice : choices) list.push_back(std::string(choice));
  return list;
}

}  // namespace

Settings::Settings(std::string host_name, std::shared_ptr<const SettingsTable> table)
    : table_(std::move(table)), categories_(table_ ? table_->categories() : SettingCategories()) {
  const std::span<const CategoryDef> categories = categories_;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    std::vector<SettingValue>& values = factory_.emplace_back();
    for (std::size_t i = 0; i < categories[c].items.size(); ++i) {
      const SettingDef& def = categories[c].items[i];
      values.push_back(FactoryValue(def));
      // The host name replaces the table default in the factory set, so a reset brings it back and
      // Detail shows it as the default.
      if (def.name == "Host Name") values.back().text = host_name;
      // If several items are passwords, the last one found is the one used.
      if (def.kind == SettingKind::kPassword) {
        has_password_ = true;
        password_category_ = c;
        password_item_ = i;
      }
    }
  }
  // Current and flash both start as copies of factory.
  current_ = factory_;
  flash_ = factory_;
}

std::optional<std::size_t> Settings::FindCategory(std::string_view pattern) const {
  const std::span<const CategoryDef> categories = categories_;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    // The first category in table order that the pattern matches wins.
    if (Storage::WildcardMatch(pattern, categories[c].name)) return c;
  }
  return std::nullopt;
}

std::optional<std::size_t> Settings::FindItem(std::size_t category,
                                              std::string_view pattern) const {
  const std::span<const SettingDef> items = categories_[category].items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Storage::WildcardMatch(pattern, items[i].name)) return i;
  }
  return std::nullopt;
}

nlohmann::ordered_json Settings::Current(std::size_t category, std::size_t item) const {
  const SettingDef& def = categories_[category].items[item];
  const SettingValue& value = current_[category][item];
  if (def.kind == SettingKind::kEnum) {
    // An enum stores an index into its choices, and the choice's name is what gets reported.
    return std::string(def.choices[static_cast<std::size_t>(value.number)]);
  }
  if (def.kind == SettingKind::kValue) return value.number;
  return value.text;
}

nlohmann::ordered_json Settings::Detail(std::size_t category, std::size_t item) const {
  const SettingDef& def = categories_[category].items[item];
  nlohmann::ordered_json detail;
  detail["current"] = Current(category, item);
  switch (def.kind) {
    case SettingKind::kEnum:
      detail["values"] = ChoiceList(def.choices);
      detail["default"] = std::string(def.choices[static_cast<std::size_t>(def.default_number)]);
      break;
    case SettingKind::kValue:
      detail["min"] = def.min;
      detail["max"] = def.max;
      detail["format"] = std::string(def.format);
      detail["default"] = def.default_number;
      break;
    case SettingKind::kPresets:
      detail["presets"] = ChoiceList(def.choices);
      // Defaults for text kinds come from the factory set, so the host name appears here.
      detail["default"] = factory_[category][item].text;
      break;
    case SettingKind::kString:
    case SettingKind::kPassword:
      detail["default"] = factory_[category][item].text;
      break;
  }
  return detail;
}

std::optional<std::string> Settings::Set(std::size_t category, std::size_t item,
                                         std::string_view text) {
  const SettingDef& def = categories_[category].items[item];
  SettingValue& value = current_[category][item];
  switch (def.kind) {
    case SettingKind::kValue: {
      // On any error the stored value stays unchanged, and the message is returned. Success
      // returns nothing.
      const int number = ClampToInt(ParseAutoBase(text));
      if (number < def.min || number > def.max) {
        return fmt::format("Value {} is outside of the allowable range ({}-{})", number, def.min,
                           def.max);
      }
      value.number = number;
      return std::nullopt;
    }
    case SettingKind::kEnum:
      // Only choices with indices from min to max are accepted, compared without regard to ASCII
      // case.
      for (int n = def.min; n <= def.max; ++n) {
        if (EqualsIgnoringAsciiCase(def.choices[static_cast<std::size_t>(n)], text)) {
          value.number = n;
          return std::nullopt;
        }
      }
      return fmt::format("Value '{}' is not a valid choice for item {}", text, def.name);
    default: {
      // The device keeps at most `max` characters and marks a cut value with '*' last.
      const std::size_t limit = static_cast<std::size_t>(std::max(def.max, 1));
      value.text = std::string(text.substr(0, limit));
      if (text.size() > limit) value.text.back() = '*';
      return std::nullopt;
    }
  }
}

std::vector<std::string> Settings::Copy(const Values& from, Values& to, std::string_view pattern,
                                        bool every) {
  std::vector<std::string> named;
  const std::span<const CategoryDef> categories = categories_;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    if (!Storage::WildcardMatch(pattern, categories[c].name)) continue;
    // Each matching category is copied whole. It is named in the result if every is set or its
    // values differed.
    if (every || from[c] != to[c]) named.emplace_back(categories[c].name);
    to[c] = from[c];
  }
  return named;
}

std::vector<std::string> Settings::SaveToFlash(std::string_view pattern) {
  // Only categories that actually changed are reported.
  return Copy(current_, flash_, pattern, false);
}

std::vector<std::string> Settings::LoadFromFlash(std::string_view pattern) {
  // Every matching category is reported, changed or not.
  return Copy(flash_, current_, pattern, true);
}

std::vector<std::string> Settings::ResetToDefault(std::string_view pattern) {
  return Copy(factory_, current_, pattern, true);
}

std::string Settings::FlashText() const {
  nlohmann::ordered_json flash = nlohmann::ordered_json::object();
  const std::span<const CategoryDef> categories = categories_;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    nlohmann::ordered_json& items = flash[std::string(categories[c].name)];
    items = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < categories[c].items.size(); ++i) {
      const SettingDef& def = categories[c].items[i];
      const SettingValue& value = flash_[c][i];
      // Enums are saved as their index, not their name.
      items[std::string(def.name)] = IsText(def.kind) ? nlohmann::ordered_json(value.text)
                                                      : nlohmann::ordered_json(value.number);
    }
  }
  // The JSON is indented by two spaces and ends with a newline.
  return flash.dump(2) + "\n";
}

Status Settings::RestoreFlash(std::string_view text) {
  // Parsing with exceptions off yields a discarded value on bad input, and that value fails the
  // object test below.
  const nlohmann::json flash = nlohmann::json::parse(text, nullptr, false);
  if (!flash.is_object()) return tl::unexpected(std::string("saved settings are no JSON object"));
  const std::span<const CategoryDef> categories = categories_;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    auto saved = flash.find(std::string(categories[c].name));
    // A missing or malformed category or item keeps its current flash value, and unknown names are
    // ignored.
    if (saved == flash.end() || !saved->is_object()) continue;
    for (std::size_t i = 0; i < categories[c].items.size(); ++i) {
      const SettingDef& def = categories[c].items[i];
      auto value = saved->find(std::string(def.name));
      if (value == saved->end()) continue;
      if (IsText(def.kind) && value->is_string()) {
        // Unlike Set, this cut adds no '*' marker.
        flash_[c][i].text = value->get<std::string>().substr(0, static_cast<std::size_t>(def.max));
      } else if (!IsText(def.kind) && value->is_number_integer()) {
        const std::int64_t number = value->get<std::int64_t>();
        // An enum's lower bound is 0 here, not min, and a number out of range is ignored.
        const std::int64_t low = def.kind == SettingKind::kEnum ? 0 : def.min;
        if (number >= low && number <= def.max) flash_[c][i].number = static_cast<int>(number);
      }
    }
  }
  // The restored flash set becomes the current set too.
  current_ = flash_;
  return {};
}

const std::string& Settings::Password() const {
  // With no password item, the password is an empty string.
  static const std::string kNone;
  return has_password_ ? current_[password_category_][password_item_].text : kNone;
}

void Settings::SetPassword(std::string_view password) {
  // The password goes through Set, so it is cut and marked with '*' like any text. Nothing happens
  // if there is no password item.
  if (has_password_) Set(password_category_, password_item_, password);
}

}  // namespace kelvo::sim
