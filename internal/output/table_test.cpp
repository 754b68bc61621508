#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/output/capture_for_test.h"
#include "internal/output/color.h"
#include "internal/output/formatter.h"

namespace kelvo::output {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Written as bytes; each is one character of four bytes, which the emoji case depends on.
const char kFolder[] = "\xf0\x9f\x93\x81";  // 📁, four bytes, one character
const char kFile[] = "\xf0\x9f\x93\x84";    // 📄

// In the emoji case the icon column is 4 wide, its byte count. PadRight counts the icon as 1
// character and adds 3 spaces, and with the two-space gap 5 spaces follow the icon.
TEST(PrintTableTest, TextLayout) {
  const struct {
    const char* name;
    std::vector<std::string> headers;
    Rows rows;
    std::string want;
  } cases[] = {
      {"no rows", {"Drive", "Type"}, {}, "Drive  Type  \n-----  ----  \n"},
      {"wider cell widens the column",
       {"ID", "Name"},
       {{"8", "games.d64"}, {"10", "x"}},
       "ID  Name       \n"
       "--  ---------  \n"
       "8   games.d64  \n"
       "10  x          \n"},
      {"empty header and cells",
       {"", "Name"},
       {{"", "a"}},
       "  Name  \n"
       "  ----  \n"
       "  a     \n"},
      {"cells beyond the headers are dropped",
       {"A", "B"},
       {{"1", "2", "3", "4"}},
       "A  B  \n-  -  \n1  2  \n"},
      {"a short row ends after its last cell",
       {"A", "Bee", "C"},
       {{"1"}, {}, {"1", "2", "3"}},
       "A  Bee  C  \n"
       "-  ---  -  \n"
       "1  \n"
       "\n"
       "1  2    3  \n"},
      {"no headers", {}, {{"x"}}, "\n\n\n"},
      // Widths count bytes, filling counts characters: the icon column is four wide.
      {"emoji column",
       {"", "Name", "Type", "Size"},
       {{kFolder, "games", "dir", "-"}, {kFile, "intro.prg", "file", "2049"}},
       "      Name       Type  Size  \n"
       "----  ---------  ----  ----  \n" +
           std::string(kFolder) + "     games      dir   -     \n" + kFile +
           "     intro.prg  file  2049  \n"},
  };
  // Colour is forced on, yet the expected text has no escapes, and each case runs with no_color
  // both true and false, so neither setting changes a table.
  OverrideColorActive(true);  // tables are never styled
  for (const auto& c : cases) {
    for (bool no_color : {true, false}) {
      Formatter f(OutputMode::kText, no_color);
      EXPECT_EQ(Capture([&] { f.PrintTable(c.headers, c.rows); }).out, c.want) << c.name;
    }
  }
  // Restores the normal decision; these tests use plain TEST, not the fixture, so nothing else
  // resets it.
  OverrideColorActive(std::nullopt);
}

TEST(PrintTableTest, JSON) {
  // One formatter serves every case, since PrintTable is const.
  const Formatter f(OutputMode::kJSON, false);
  const struct {
    const char* name;
    std::vector<std::string> headers;
    Rows rows;
    const char* want;
  } cases[] = {
      {"no rows", {"A"}, {}, "[]\n"},
      {"one map per row, keys sorted",
       {"Name", "Bus"},
       {{"a", "8"}, {"b&c", "9"}},
       "[\n  {\n    \"Bus\": \"8\",\n    \"Name\": \"a\"\n  },\n"
       "  {\n    \"Bus\": \"9\",\n    \"Name\": \"b\\u0026c\"\n  }\n]\n"},
      {"duplicate header keeps the later cell",
       {"A", "A"},
       {{"first", "second"}},
       "[\n  {\n    \"A\": \"second\"\n  }\n]\n"},
      {"fewer and more cells than headers",
       {"A", "B"},
       {{"1"}, {"1", "2", "3"}, {}},
       "[\n  {\n    \"A\": \"1\"\n  },\n  {\n    \"A\": \"1\",\n    \"B\": \"2\"\n  },\n  {}\n]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Capture([&] { f.PrintTable(c.headers, c.rows); }).out, c.want) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::output
