// The reader of settings files: the forms export writes and hand-written ones, in the file's
// order, and every refusal naming where the fault is.

#include "cmd/kelvo/settings_file.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// Mirrors FileSetting with a defaulted ==, so whole results compare in one check.
struct Item {
  std::string category, item, value;
  bool number;
  int line;
  bool operator==(const Item&) const = default;
};

// Prints an item readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << i.category << " / " << i.item << " = " << i.value << (i.number ? " (number)" : "")
            << " @" << i.line;
}

std::vector<Item> Items(const std::vector<FileSetting>& read) {
  std::vector<Item> items;
  for (const FileSetting& s : read)
    items.push_back({s.category, s.item, s.value, s.number, s.line});
  return items;
}

TEST(SettingsFileTest, ReadsTheExportedForms) {
  const std::string toml =
      "# Settings of the C64 Ultimate, exported by kelvo\n"
      "# Date: 2026-12-17 10:00:00 UTC\n"
      "\n"
      "[\"Audio Mixer\"]\n"
      "\"Vol Master\" = \" 0 dB\"\n"
      "\n"
      "[\"Drive A Settings\"]\n"
      "\"Drive Bus ID\" = 8\n"
      "\"Drive\" = \"Enabled\"\n";
  Result<std::vector<FileSetting>> read = ReadSettingsText(toml);
  ASSERT_TRUE(read) << read.error();
  // toml++ sorts keys; the file's order comes back.
  EXPECT_EQ(Items(*read), (std::vector<Item>{{"Audio Mixer", "Vol Master", " 0 dB", false, 5},
                                             {"Drive A Settings", "Drive Bus ID", "8", true, 8},
                                             {"Drive A Settings", "Drive", "Enabled", false, 9}}));

  read = ReadSettingsText(
      R"(  {"Audio Mixer": {"Vol Master": " 0 dB"}, "Drive A Settings": {"Drive Bus ID": 8}})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(Items(*read), (std::vector<Item>{{"Audio Mixer", "Vol Master", " 0 dB", false, 0},
                                             {"Drive A Settings", "Drive Bus ID", "8", true, 0}}));
}

// Covers spaced brackets, trailing comments, a bare key, a literal-quoted key and value, and hex
// 0x0A read back as "10". The empty "Tape Settings" table adds no item.
TEST(SettingsFileTest, ReadsAHandWrittenFile) {
  const std::string text =
      "# my drives\n"
      "[ \"Drive B Settings\" ]   # the second one\n"
      "Drive = \"Enabled\"        # a bare key\n"
      "'Drive Bus ID' = 0x0A\n"
      "\n"
      "[\"Network Settings\"]\n"
      "\"Host Name\" = 'c64 kitchen'\n"
      "[\"Tape Settings\"]\n";
  Result<std::vector<FileSetting>> read = ReadSettingsText(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(Items(*read),
            (std::vector<Item>{{"Drive B Settings", "Drive", "Enabled", false, 3},
                               {"Drive B Settings", "Drive Bus ID", "10", true, 4},
                               {"Network Settings", "Host Name", "c64 kitchen", false, 7}}));
}

// One bad file text and a part of the error it must give.
struct BadFile {
  const char* name;
  const char* text;
  const char* error;  // a part of the error
};

// Shows the case's name in test output.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class SettingsFileRefusalTest : public ::testing::TestWithParam<BadFile> {};

// Only a part of the message is required, so cases can leave out what the parser words itself.
TEST_P(SettingsFileRefusalTest, NamesWhereTheFaultIs) {
  Result<std::vector<FileSetting>> read = ReadSettingsText(GetParam().text);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find(GetParam().error), std::string::npos) << read.error();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileRefusalTest,
    ::testing::Values(
        BadFile{"TOMLSyntax", "[\"Audio Mixer\"]\n\"Vol Master\" = \n", "line 2: "},
        BadFile{"UnquotedNameWithBlanks", "[Drive A Settings]\n", "line 1: "},
        BadFile{"ItemOutsideACategory", "# x\n\"Drive\" = \"Enabled\"\n",
                "line 2: 'Drive' stands outside a category"},
        BadFile{"Boolean", "[\"A\"]\n\n\"B\" = true\n",
                "line 3: 'B' in 'A' is true or false; a setting is text or a whole number"},
        BadFile{"Fraction", "[\"A\"]\n\"B\" = 1.5\n", "line 2: 'B' in 'A' is a fraction"},
        BadFile{"List", "[\"A\"]\n\"B\" = [1]\n", "line 2: 'B' in 'A' is a list"},
        BadFile{"NestedTable", "[\"A\"]\n[\"A\".\"B\"]\n", "'B' in 'A' is a table"},
        BadFile{"QuoteInAValue", "[\"A\"]\n\"B\" = 'say \"hi\"'\n",
                "line 2: the value of 'B' in 'A' holds a quote or backslash"},
        BadFile{"ControlCharacterInAValue", "[\"A\"]\n\"B\" = \"a\\tb\"\n",
                "line 2: the value of 'B' in 'A' holds a control character"},
        BadFile{"EmptyCategoryName", "[\"\"]\n\"B\" = 1\n", "line 2: a category has no name"},
        BadFile{"NonASCIIOutsideStrings", "[\"A\"]\n\"B\" = é\n", "unexpected character"},
        BadFile{"JSONSyntax", "{\"A\": {\"B\": 1,}}", "parse error at line 1"},
        BadFile{"JSONNotAnObjectOfItems", "{\"A\": [1]}", "'A' is no object of items"},
        BadFile{"JSONBoolean", "{\"A\": {\"B\": false}}", "'B' in 'A' is true or false"},
        BadFile{"JSONNull", "{\"A\": {\"B\": null}}", "'B' in 'A' is null"},
        BadFile{"JSONNumberBeyondADouble", "{\"A\": {\"B\": 1E400}}", "number overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::app
