// What the stand-in for BASIC makes of a typed line: LOAD in its forms, RUN, and the
// errors, each as PETSCII the screen editor reads off the screen.

#include "internal/sim/basic_line.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvo::sim {
namespace {

using Kind = DirectLine::Kind;

// The load fields default to what DirectLine holds before anything is parsed, so a case that is
// not a LOAD needs only name, line and kind.
struct LineCase {
  std::string name;
  std::string line;
  Kind kind;
  std::string file_name = "";
  int device = 1;
  int secondary = 0;
};
// GoogleTest prints a failing parameter through PrintTo; printing only the name keeps raw PETSCII
// bytes out of the message.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DirectLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DirectLineTest, Parses) {
  // RunWithText shows that a keyword match is only a prefix match: RUN matches, no number follows,
  // and the leftover NER makes it a syntax error.
  const DirectLine line = ParseDirectLine(GetParam().line);
  EXPECT_EQ(line.kind, GetParam().kind);
  // Only a LOAD fills the file name, device and secondary address; the other kinds leave them at
  // their defaults.
  if (line.kind != Kind::kLoad) return;
  EXPECT_EQ(line.file_name, GetParam().file_name);
  EXPECT_EQ(line.device, GetParam().device);
  EXPECT_EQ(line.secondary, GetParam().secondary);
}

// The names become test names, so each must be unique and made of letters, digits or underscores.
// The abbreviation cases follow Keyword: L followed by O with its top bit set is 0xCF. HugeNumber
// still gives kIllegalQuantity because Number stops growing at 65536, which is above 255, so the
// digits cannot overflow an int.
INSTANTIATE_TEST_SUITE_P(
    Lines, DirectLineTest,
    ::testing::Values(LineCase{"Empty", "", Kind::kEmpty}, LineCase{"Spaces", "    ", Kind::kEmpty},
                      LineCase{"LoadAbsolute", "LOAD\"GAME\",8,1", Kind::kLoad, "GAME", 8, 1},
                      LineCase{"LoadStar", "LOAD\"*\",8,1", Kind::kLoad, "*", 8, 1},
                      LineCase{"LoadToBasic", "LOAD\"GAME\",8", Kind::kLoad, "GAME", 8, 0},
                      LineCase{"LoadWithSpaces", "  LOAD \"A B\" , 9 , 1 ", Kind::kLoad, "A B", 9,
                               1},
                      LineCase{"LoadDigitsSpaced", "LOAD\"X\",1 0", Kind::kLoad, "X", 10, 0},
                      LineCase{"UnclosedQuote", "LOAD\"GAME", Kind::kLoad, "GAME", 1, 0},
                      LineCase{"TapeLoad", "LOAD", Kind::kLoad, "", 1, 0},
                      LineCase{"Abbreviated", "L\xCF\"GAME\",8", Kind::kLoad, "GAME", 8, 0},
                      LineCase{"ShiftedLettersInTheName",
                               "LOAD\"\xC1"
                               "B\",8",
                               Kind::kLoad,
                               "\xC1"
                               "B",
                               8, 0},
                      LineCase{"Run", "RUN", Kind::kRun},
                      LineCase{"RunLine", "RUN 100", Kind::kRun},
                      LineCase{"RunAbbreviated", "R\xD5", Kind::kRun},
                      LineCase{"RunWithText", "RUNNER", Kind::kSyntaxError},
                      LineCase{"LoadVariable", "LOAD A$,8", Kind::kSyntaxError},
                      LineCase{"LoadNoDevice", "LOAD\"X\",", Kind::kSyntaxError},
                      LineCase{"LoadThreeNumbers", "LOAD\"X\",8,1,2", Kind::kSyntaxError},
                      LineCase{"LoadTrailingText", "LOAD\"X\"Y", Kind::kSyntaxError},
                      LineCase{"DeviceTooLarge", "LOAD\"X\",256", Kind::kIllegalQuantity},
                      LineCase{"HugeNumber", "LOAD\"X\",8,99999999999999", Kind::kIllegalQuantity},
                      LineCase{"LowerCaseKeyword", "load\"x\",8", Kind::kSyntaxError},
                      LineCase{"Other", "PRINT 1", Kind::kSyntaxError},
                      LineCase{"ReadyPrompt", "READY.", Kind::kSyntaxError}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Failing lines expect 0 and 65535 because LineOf returns a fresh DirectLine, dropping whatever
// ReadList had already filled in; 64000 fails as the first number above 63999.
TEST(ListLineTest, Ranges) {
  const struct {
    std::string line;
    Kind kind;
    int from;
    int to;
  } cases[] = {
      {"LIST", Kind::kList, 0, 65535},
      {"LIST 20", Kind::kList, 20, 20},
      {"LIST 20-", Kind::kList, 20, 65535},
      {"LIST -20", Kind::kList, 0, 20},
      {" LIST 1 0 - 30 ", Kind::kList, 10, 30},
      {"L\xC9 5", Kind::kList, 5, 5},
      {"LIST 64000", Kind::kSyntaxError, 0, 65535},
      {"LIST 10-64000", Kind::kSyntaxError, 0, 65535},
      {"LIST A", Kind::kSyntaxError, 0, 65535},
      {"NEW", Kind::kNew, 0, 65535},
      {"N\xC5", Kind::kNew, 0, 65535},
      {"NEW 10", Kind::kSyntaxError, 0, 65535},
  };
  for (const auto& c : cases) {
    // The table has no names, so the typed line labels each failure.
    SCOPED_TRACE(c.line);
    const DirectLine line = ParseDirectLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.list_from, c.from);
    EXPECT_EQ(line.list_to, c.to);
  }
}

}  // namespace
}  // namespace kelvo::sim
