#pragma once

// The settings of the simulated device as its firmware defines them: categories in the order
// the device lists them, each with its items (kind, range, format, default, choices).

#include <span>
#include <string_view>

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
};

std::span<const CategoryDef> SettingCategories();

}  // namespace kelvo::sim
