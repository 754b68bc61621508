#pragma once

// The settings of the simulated device as its firmware defines them: categories in the order
// the device lists them, each with its items (kind, range, format, default, choices). The
// built-in table is an Ultimate 64-II / C64 Ultimate's; another device's (or a larger one
// for benchmarks) can be read at run time from a file of the same form as its source,
// internal/sim/data/device-settings.json.

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::sim {

enum class SettingKind {
  kValue,     // a number within min..max
  kEnum,      // one of `choices`, stored as its index
  kString,    // free text of up to `max` characters
  kPresets,   // free text with suggested `choices`
  kPassword,  // free text; the network password
};

struct SettingDef {
  std::string_view name;
  SettingKind kind;
  int min;
  int max;  // for text: the longest value kept
  std::string_view format;
  int default_number;             // kValue: the value; kEnum: the index of the default choice
  std::string_view default_text;  // the text kinds' default
  std::span<const std::string_view> choices;
};

struct CategoryDef {
  std::string_view name;
  std::span<const SettingDef> items;
  // The other name a batch may give the category by ("" for none): the device's menus
  // renamed some categories and kept the old names working.
  std::string_view alt_name = {};
};

// The built-in table.
std::span<const CategoryDef> SettingCategories();

// A table read at run time; it owns the texts and lists its definitions point into.
class SettingsTable {
 public:
  std::span<const CategoryDef> categories() const { return categories_; }

  // Building one: a text or a list of choices kept for the table's lifetime, and a category
  // whose definitions point into what was kept.
  std::string_view Keep(std::string text);
  std::span<const std::string_view> KeepChoices(std::vector<std::string> choices);
  void AddCategory(std::string name, std::string alt_name, std::vector<SettingDef> items);

 private:
  std::deque<std::string> texts_;
  std::deque<std::vector<std::string_view>> choices_;
  std::deque<std::vector<SettingDef>> items_;
  std::vector<CategoryDef> categories_;
};

// A table from JSON text of the form of device-settings.json: {"categories": [{"name",
// "items": [{"name", "type" (value, enum, string, strfunc, password), "values",
// "default", "default_index", "min", "max", "format", "presets"}]}]}. Other keys are
// passed over. Fails with what is wrong and where ("categories[2].items[5]: ...").
Result<std::shared_ptr<const SettingsTable>> ReadSettingsTable(std::string_view json);

}  // namespace kelvo::sim
