// BASIC text and tokens: a table of lines tokenised against bytes written out from the C64's
// token table and listed back; whole programs with their links and the lines refused; the
// lister on memory that no text would give and on broken link chains.

#include "internal/cbm/basic.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::cbm {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct LineCase {
  std::string text;
  Bytes tokens;
  std::string listed;  // empty: the text itself
};

const LineCase kLines[] = {
    {"PRINT \"HELLO\"", {0x99, 0x20, 0x22, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x22}, ""},
    {"print \"hi\"", {0x99, 0x20, 0x22, 0x48, 0x49, 0x22}, "PRINT \"HI\""},
    {"FOR I=1 TO 10 STEP 2:NEXT I",
     {0x81, 0x20, 0x49, 0xB2, 0x31, 0x20, 0xA4, 0x20, 0x31, 0x30, 0x20, 0xA9, 0x20, 0x32, 0x3A,
      0x82, 0x20, 0x49},
     ""},
    {"IF A>B THEN END", {0x8B, 0x20, 0x41, 0xB1, 0x42, 0x20, 0xA7, 0x20, 0x80}, ""},
    // DATA keeps its words up to the colon; a string in it keeps the colon.
    {"DATA PRINT,\"X:Y\":READ A$",
     {0x83, 0x20, 0x50, 0x52, 0x49, 0x4E, 0x54, 0x2C, 0x22, 0x58, 0x3A, 0x59, 0x22, 0x3A, 0x87,
      0x20, 0x41, 0x24},
     ""},
    // INPUT# comes before INPUT in the table, PRINT# before PRINT.
    {"INPUT#1,A:INPUT B", {0x84, 0x31, 0x2C, 0x41, 0x3A, 0x85, 0x20, 0x42}, ""},
    {"DIM A(10):LET B=C<D",
     {0x86, 0x20, 0x41, 0x28, 0x31, 0x30, 0x29, 0x3A, 0x88, 0x20, 0x42, 0xB2, 0x43, 0xB3, 0x44},
     ""},
    {"GOTO 10:GOSUB 20:RETURN:RUN",
     {0x89, 0x20, 0x31, 0x30, 0x3A, 0x8D, 0x20, 0x32, 0x30, 0x3A, 0x8E, 0x3A, 0x8A},
     ""},
    {"RESTORE:STOP:ON X GOTO 1:WAIT 1,2",
     {0x8C, 0x3A, 0x90, 0x3A, 0x91, 0x20, 0x58, 0x20, 0x89, 0x20, 0x31, 0x3A, 0x92, 0x20, 0x31,
      0x2C, 0x32},
     ""},
    {"LOAD\"X\",8:SAVE\"X\",8:VERIFY\"X\"",
     {0x93, 0x22, 0x58, 0x22, 0x2C, 0x38, 0x3A, 0x94, 0x22, 0x58, 0x22, 0x2C, 0x38, 0x3A, 0x95,
      0x22, 0x58, 0x22},
     ""},
    // "^" is the up arrow, which LIST shows.
    {"DEF FN F(X)=X*X+1-X/2^2",
     {0x96, 0x20, 0xA5, 0x20, 0x46, 0x28, 0x58, 0x29, 0xB2, 0x58,
      0xAC, 0x58, 0xAA, 0x31, 0xAB, 0x58, 0xAD, 0x32, 0xAE, 0x32},
     "DEF FN F(X)=X*X+1-X/2↑2"},
    {"POKE 1,0:PRINT#1,\"A\":CONT:LIST:CLR:CMD 4:SYS 9",
     {0x97, 0x20, 0x31, 0x2C, 0x30, 0x3A, 0x98, 0x31, 0x2C, 0x22, 0x41, 0x22, 0x3A,
      0x9A, 0x3A, 0x9B, 0x3A, 0x9C, 0x3A, 0x9D, 0x20, 0x34, 0x3A, 0x9E, 0x20, 0x39},
     ""},
    {"OPEN 1,4:CLOSE 1:GET A$:NEW",
     {0x9F, 0x20, 0x31, 0x2C, 0x34, 0x3A, 0xA0, 0x20, 0x31, 0x3A, 0xA1, 0x20, 0x41, 0x24, 0x3A,
      0xA2},
     ""},
    {"PRINT TAB(5)SPC(2)NOT A AND B OR C",
     {0x99, 0x20, 0xA3, 0x35, 0x29, 0xA6, 0x32, 0x29, 0xA8, 0x20, 0x41, 0x20, 0xAF, 0x20, 0x42,
      0x20, 0xB0, 0x20, 0x43},
     ""},
    {"A=SGN(INT(ABS(USR(FRE(POS(SQR(RND(LOG(EXP(1))))))))))",
     {0x41, 0xB2, 0xB4, 0x28, 0xB5, 0x28, 0xB6, 0x28, 0xB7, 0x28, 0xB8,
      0x28, 0xB9, 0x28, 0xBA, 0x28, 0xBB, 0x28, 0xBC, 0x28, 0xBD, 0x28,
      0x31, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x29},
     ""},
    {"A=COS(1)+SIN(1)+TAN(1)+ATN(1)+PEEK(1)+LEN(A$)+VAL(A$)+ASC(A$)",
     {0x41, 0xB2, 0xBE, 0x28, 0x31, 0x29, 0xAA, 0xBF, 0x28, 0x31, 0x29, 0xAA, 0xC0, 0x28, 0x31,
      0x29, 0xAA, 0xC1, 0x28, 0x31, 0x29, 0xAA, 0xC2, 0x28, 0x31, 0x29, 0xAA, 0xC3, 0x28, 0x41,
      0x24, 0x29, 0xAA, 0xC5, 0x28, 0x41, 0x24, 0x29, 0xAA, 0xC6, 0x28, 0x41, 0x24, 0x29},
     ""},
    {"A$=STR$(1)+CHR$(6)+LEFT$(A$,1)+RIGHT$(A$,1)+MID$(A$,1)",
     {0x41, 0x24, 0xB2, 0xC4, 0x28, 0x31, 0x29, 0xAA, 0xC7, 0x28, 0x36, 0x29,
      0xAA, 0xC8, 0x28, 0x41, 0x24, 0x2C, 0x31, 0x29, 0xAA, 0xC9, 0x28, 0x41,
      0x24, 0x2C, 0x31, 0x29, 0xAA, 0xCA, 0x28, 0x41, 0x24, 0x2C, 0x31, 0x29},
     ""},
    {"GO TO 10", {0xCB, 0x20, 0xA4, 0x20, 0x31, 0x30}, ""},
    // Keywords inside a string stay letters.
    {"PRINT \"FOR TO REM\"",
     {0x99, 0x20, 0x22, 0x46, 0x4F, 0x52, 0x20, 0x54, 0x4F, 0x20, 0x52, 0x45, 0x4D, 0x22},
     ""},
    // REM keeps graphics and keywords as they are, quotes too.
    {"REM ♠┌π \"FOR", {0x8F, 0x20, 0xC1, 0xB0, 0xFF, 0x20, 0x22, 0x46, 0x4F, 0x52}, ""},
    {"PRINT \"{clr}{red}{rvs on}X{rvsoff}{$60}{$de}\"",
     {0x99, 0x20, 0x22, 0x93, 0x1C, 0x12, 0x58, 0x92, 0x60, 0xDE, 0x22},
     "PRINT \"{clr}{red}{rvs on}X{rvs off}{$60}{$de}\""},
    // Abbreviations are not expanded: "?" stays a question mark.
    {"?\"A\"", {0x3F, 0x22, 0x41, 0x22}, ""},
    // As on the machine, a keyword inside a variable's name is tokenised.
    {"SCORE=π", {0x53, 0x43, 0xB0, 0x45, 0xB2, 0xFF}, ""},
    {"", {}, ""},
};

TEST(BasicTokensTest, LinesTokeniseAndListBack) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.text);
    Result<Bytes> tokens = TokenizeStatements(c.text);
    ASSERT_TRUE(tokens.has_value()) << tokens.error();
    EXPECT_EQ(*tokens, c.tokens);
    const std::string listed = ListStatements(c.tokens);
    EXPECT_EQ(listed, c.listed.empty() ? c.text : c.listed);
    EXPECT_EQ(TokenizeStatements(listed).value_or(Bytes{}), c.tokens);
  }
}

// Memory that no tokenised text holds lists as text that reads back into the same bytes.
TEST(BasicTokensTest, ListerBracesBytesThatWouldReadBackAsOthers) {
  const struct {
    Bytes tokens;
    std::string listed;
  } cases[] = {
      {{0x50, 0x52, 0x49, 0x4E, 0x54}, "{$50}R{$49}NT"},  // PRINT, and INT in it
      {{0x85, 0x23, 0x31}, "{$85}#1"},                    // INPUT, then "#": not INPUT#
      {{0xCB, 0x54, 0x4F}, "{$cb}{$54}O"},                // GO, then the letters TO
      {{0xCC, 0x20, 0xFE}, "{$cc} {$fe}"},                // no keyword has these codes
      {{0x22, 0x0D, 0x05, 0x61, 0x22}, "\"{return}{white}{$61}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    EXPECT_EQ(ListStatements(c.tokens), c.listed);
    EXPECT_EQ(TokenizeStatements(c.listed).value_or(Bytes{}), c.tokens);
  }
}

TEST(BasicProgramTest, LinesAreLinkedAndEndInTwoZeros) {
  Result<Bytes> program = TokenizeProgram("\xEF\xBB\xBF\n0 PRINT\r\n\n  63999END\n");
  ASSERT_TRUE(program.has_value()) << program.error();
  EXPECT_EQ(*program, (Bytes{0x07, 0x08, 0x00, 0x00, 0x99, 0x00, 0x0D, 0x08, 0xFF, 0xF9, 0x80, 0x00,
                             0x00, 0x00}));
  Result<std::vector<BasicLine>> lines = ListProgram(*program);
  ASSERT_TRUE(lines.has_value()) << lines.error();
  EXPECT_EQ(ProgramText(*lines), "0 PRINT\n63999 END\n");
  EXPECT_EQ(TokenizeProgram("").value_or(Bytes{}), (Bytes{0x00, 0x00}));
}

TEST(BasicProgramTest, LongestLine) {
  // Link, number, REM, 249 letters and the closing zero: 255 bytes.
  const std::string longest = "10 REM" + std::string(249, 'X');
  Result<Bytes> program = TokenizeProgram(longest);
  ASSERT_TRUE(program.has_value()) << program.error();
  EXPECT_EQ(program->size(), 255u + 2u);
  EXPECT_EQ(ProgramText(ListProgram(*program).value()), longest + "\n");
  EXPECT_EQ(TokenizeProgram(longest + "X").error(),
            "line 1: line 10 takes 256 bytes tokenised, more than the 255 a line may");
}

TEST(BasicProgramTest, RefusalsNameTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"PRINT", "line 1: no line number"},
      {"10 A\n\n10 B", "line 3: line number 10 does not follow 10"},
      {"20 A\n10 B", "line 2: line number 10 does not follow 20"},
      {"64000 END", "line 1: line number 64000 is over 63999"},
      {"99999999999999999999 END", "line 1: line number 999999999999... is over 63999"},
      {"10 PRINT \"{foo}\"", "line 1: unknown name {foo}"},
      {"10 PRINT \"{red\"", "line 1: '{' without a closing '}'"},
      {"10 PRINT \"~\"", "line 1: '~' is no character of the C64"},
      {"10 PRINT \"\t\"", "line 1: U+0009 is no character of the C64"},
      {"10 PRINT {$00}", "line 1: {$00} would end the line"},
      {"10 PRINT \"\xC3\"", "line 1: the text is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Bytes> program = TokenizeProgram(c.text);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), c.error);
  }
}

TEST(BasicProgramTest, ProgramThatDoesNotFitBelowBasicRom) {
  std::string text;
  for (int line = 0; line < 200; ++line) {
    text += std::to_string(line) + " REM" + std::string(240, 'X') + "\n";
  }
  Result<Bytes> program = TokenizeProgram(text);
  ASSERT_FALSE(program.has_value());
  EXPECT_EQ(program.error(), "line 159: the program does not fit below $A000");
}

TEST(BasicListTest, BrokenChainsAreRefusedNamingTheAddress) {
  const struct {
    Bytes memory;
    std::string error;
  } cases[] = {
      // The second line links back to the first.
      {{0x07, 0x08, 0x0A, 0x00, 0x80, 0x00, 0x01, 0x08, 0x14, 0x00, 0x80, 0x00},
       "the line at $0807 links to $0801, outside the program"},
      // A line that links to itself.
      {{0x01, 0x08, 0x0A, 0x00, 0x80, 0x00},
       "the line at $0801 links to $0801, outside the program"},
      {{0x00, 0x09, 0x0A, 0x00, 0x80, 0x00},
       "the line at $0801 links to $0900, outside the program"},
      {{0x07, 0x08, 0x0A, 0x00, 0x80, 0x00}, "the program has no end marker before $0807"},
      {{0x07, 0x08, 0x0A}, "the line at $0801 runs past $0804"},
      {{}, "the program has no end marker before $0801"},
  };
  for (const auto& c : cases) {
    Result<std::vector<BasicLine>> lines = ListProgram(c.memory);
    ASSERT_FALSE(lines.has_value()) << c.error;
    EXPECT_EQ(lines.error(), c.error);
  }
}

}  // namespace
}  // namespace kelvo::cbm
