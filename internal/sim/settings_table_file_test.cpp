// Settings tables read at run time: the built-in table written in the file form reads back
// the same, and every broken definition is refused with where it is.

#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/sim/settings_table.h"

namespace kelvo::sim {
namespace {

using TableTestJSON = nlohmann::json;

// The reverse of the reader's type mapping, giving the "type" text each kind is written with.
const char* TypeName(SettingKind kind) {
  switch (kind) {
    case SettingKind::kValue:
      return "value";
    case SettingKind::kEnum:
      return "enum";
    case SettingKind::kString:
      return "string";
    case SettingKind::kPresets:
      return "strfunc";
    case SettingKind::kPassword:
      return "password";
  }
  return "";
}

// The built-in table in the form of its source file.
std::string BuiltInAsFile() {
  // Writes each definition under the same keys that ReadItem reads, one object per item.
  TableTestJSON categories = TableTestJSON::array();
  for (const CategoryDef& category : SettingCategories()) {
    TableTestJSON items = TableTestJSON::array();
    for (const SettingDef& def : category.items) {
      TableTestJSON item = {{"name", def.name},
                            {"type", TypeName(def.kind)},
                            {"min", def.min},
                            {"max", def.max},
                            {"format", def.format}};
      // Copies the views into strings so that the JSON holds a list of texts.
      std::vector<std::string> choices(def.choices.begin(), def.choices.end());
      if (def.kind == SettingKind::kEnum) {
        // An enum writes "values" and "default_index" but no "default", matching what the reader
        // looks up for that kind.
        item["values"] = choices;
        item["default_index"] = def.default_number;
      } else if (def.kind == SettingKind::kValue) {
        item["default"] = def.default_number;
      } else {
        item["default"] = def.default_text;
        // Only strfunc items write "presets"; string and password items have none to write.
        if (def.kind == SettingKind::kPresets) item["presets"] = choices;
      }
      items.push_back(item);
    }
    // "source", like "firmware" below, is a key the reader has to pass over.
    categories.push_back({{"name", category.name},
                          {"alt_name", category.alt_name},
                          {"items", items},
                          {"source", "passed over"}});
  }
  return TableTestJSON({{"firmware", "v3.15"}, {"categories", categories}}).dump();
}

// Every field of every definition must come back equal, in the same order, and categories must
// keep their order too.
TEST(SettingsTableFileTest, ReadsTheBuiltInTableBackTheSame) {
  Result<std::shared_ptr<const SettingsTable>> table = ReadSettingsTable(BuiltInAsFile());
  ASSERT_TRUE(table) << table.error();
  const std::span<const CategoryDef> read = (*table)->categories();
  const std::span<const CategoryDef> built_in = SettingCategories();
  ASSERT_EQ(read.size(), built_in.size());
  for (std::size_t c = 0; c < read.size(); ++c) {
    EXPECT_EQ(read[c].name, built_in[c].name);
    EXPECT_EQ(read[c].alt_name, built_in[c].alt_name);
    ASSERT_EQ(read[c].items.size(), built_in[c].items.size()) << read[c].name;
    for (std::size_t i = 0; i < read[c].items.size(); ++i) {
      const SettingDef& a = read[c].items[i];
      const SettingDef& b = built_in[c].items[i];
      SCOPED_TRACE(std::string(b.name));
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.min, b.min);
      EXPECT_EQ(a.max, b.max);
      EXPECT_EQ(a.format, b.format);
      EXPECT_EQ(a.default_number, b.default_number);
      EXPECT_EQ(a.default_text, b.default_text);
      EXPECT_TRUE(
          std::equal(a.choices.begin(), a.choices.end(), b.choices.begin(), b.choices.end()));
    }
  }
}

// One refusal case: its name, what is read, and a part of the error text that must appear.
struct BadTable {
  const char* name;
  const char* item;  // the one item of category "A", or a whole document after "!"
  const char* error;
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const BadTable& c, std::ostream* os) { *os << c.name; }

class SettingsTableRefusalTest : public ::testing::TestWithParam<BadTable> {};

TEST_P(SettingsTableRefusalTest, SaysWhatAndWhere) {
  const std::string item = GetParam().item;
  // A leading '!' marks a whole document. Otherwise the text becomes the single item of category
  // "A", so its errors are located at categories[0].items[0].
  const std::string text = item.starts_with("!")
                               ? item.substr(1)
                               : R"({"categories": [{"name": "A", "items": [)" + item + "]}]}";
  Result<std::shared_ptr<const SettingsTable>> table = ReadSettingsTable(text);
  ASSERT_FALSE(table);
  // The error is matched on a part of its text, so only UnknownType also pins down the location
  // prefix.
  EXPECT_NE(table.error().find(GetParam().error), std::string::npos) << table.error();
}

// NumberPastInt relies on IntMember rejecting 4294967296. EnumPastItsValues has max 1 with one
// value, and EnumDefaultPastMax has default_index 1 above max 0. The lambda names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Tables, SettingsTableRefusalTest,
    ::testing::Values(
        BadTable{"NoJSON", "!{", "no valid JSON"},
        BadTable{"NoCategories", "!{\"categories\": {}}", "no list \"categories\""},
        BadTable{"EmptyList", "!{\"categories\": []}", "lists no category"},
        BadTable{"CategoryWithoutName", "!{\"categories\": [{\"items\": []}]}",
                 "categories[0]: a category needs a \"name\""},
        BadTable{"UnknownType", R"({"name": "B", "type": "func", "min": 0, "max": 1})",
                 "categories[0].items[0]: an item needs a \"name\", a known \"type\""},
        BadTable{"MinAboveMax", R"({"name": "B", "type": "value", "min": 2, "max": 1})",
                 "whole \"min\" <= \"max\""},
        BadTable{"EnumPastItsValues",
                 R"({"name": "B", "type": "enum", "values": ["x"], "min": 0, "max": 1,
                     "default_index": 0})",
                 "lie within its \"values\""},
        BadTable{"EnumDefaultPastMax",
                 R"({"name": "B", "type": "enum", "values": ["x", "y"], "min": 0, "max": 0,
                     "default_index": 1})",
                 "lie within its \"values\""},
        BadTable{"ChoicesNotTexts",
                 R"({"name": "B", "type": "enum", "values": [1], "min": 0, "max": 0,
                     "default_index": 0})",
                 "its choices are a list of texts"},
        BadTable{"ValueDefaultOutOfRange",
                 R"({"name": "B", "type": "value", "min": 1, "max": 3, "default": 4})",
                 "a value's \"default\" is a whole number from \"min\" to \"max\""},
        BadTable{"NumberPastInt",
                 R"({"name": "B", "type": "value", "min": 0, "max": 4294967296, "default": 0})",
                 "whole \"min\" <= \"max\""},
        BadTable{"TextDefaultTooLong",
                 R"({"name": "B", "type": "string", "min": 0, "max": 2, "default": "abc"})",
                 "a text's \"default\" has at most \"max\" characters"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::sim
