// The screen editor at the READY prompt, in-process: what typed keys leave in screen and
// colour memory, where the cursor ends up (and that the KERNAL's own cells say so), logical
// lines of two rows, scrolling, the line RETURN reads back, and the screen-code tables.

#include "internal/sim/screen_editor.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/machine_state.h"
#include "internal/sim/screen_codes.h"

namespace kelvo::sim {
namespace {

constexpr std::uint32_t kScreenAt = 0x0400;
constexpr std::uint32_t kColoursAt = 0xD800;

// A row as ASCII: screen codes 1-26 as capitals, reverse video as '%', trailing spaces cut.
std::string Row(const MachineState& machine, int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::uint8_t code = machine.Peek(kScreenAt + row * kScreenColumns + column);
    if (code & 0x80) {
      text += '%';
    } else {
      const std::uint8_t petscii = ScreenCodeToPetscii(code);
      text += petscii < 0x60 ? static_cast<char>(petscii) : '#';
    }
  }
  return text.erase(text.find_last_not_of(' ') + 1);
}

struct EditorCase {
  std::string name;
  std::string keys;               // PETSCII, typed on a cleared screen
  std::vector<std::string> rows;  // the first rows afterwards
  int cursor_row;
  int cursor_column;  // within the logical line, as $D3 holds it
};
void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

class ScreenEditorTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(ScreenEditorTest, KeysLeaveTheScreenAndCursor) {
  MachineState machine;
  ScreenEditor editor(machine);
  editor.ClearScreen();
  for (const char key : GetParam().keys) editor.Type(static_cast<std::uint8_t>(key));
  for (std::size_t row = 0; row < GetParam().rows.size(); ++row) {
    EXPECT_EQ(Row(machine, static_cast<int>(row)), GetParam().rows[row]) << "row " << row;
  }
  EXPECT_EQ(machine.Peek(0xD6), GetParam().cursor_row);
  EXPECT_EQ(machine.Peek(0xD3), GetParam().cursor_column);
}

INSTANTIATE_TEST_SUITE_P(
    Editing, ScreenEditorTest,
    ::testing::Values(
        EditorCase{"Text", "LOAD\"*\",8,1", {"LOAD\"*\",8,1", ""}, 0, 11},
        EditorCase{"Delete",
                   "ABX\x14"
                   "C",
                   {"ABC"},
                   0,
                   3},
        EditorCase{"DeleteAtTheLineStartDoesNothing",
                   "\x14\x14"
                   "A",
                   {"A"},
                   0,
                   1},
        EditorCase{"InsertOpensASpace", "ABC\x9D\x9D\x94X", {"AXBC"}, 0, 2},
        EditorCase{"CursorKeys",
                   "A\x11\x1D\x1D"
                   "B\x91\x9D"
                   "C",
                   {"A  C", "   B"},
                   0,
                   4},
        EditorCase{"LeftFromTheLineStartGoesUp",
                   "\x11\x9D"
                   "Z",
                   {Repeat(' ', 39) + "Z", ""},
                   1,
                   40},
        EditorCase{"HomeAndClear",
                   "AB\x13"
                   "C\x11\x93"
                   "D",
                   {"D", ""},
                   0,
                   1},
        EditorCase{"Reverse",
                   "\x12"
                   "A\x92"
                   "B",
                   {"%B"},
                   0,
                   2},
        EditorCase{"QuotesShowControlKeys",
                   "\"\x1D\x13\"\x1D"
                   "X",
                   {"\"%%\" X"},
                   0,
                   6},
        EditorCase{"ReturnEndsQuoteAndReverse",
                   "\x12\"\r\x1D"
                   "A",
                   {"%", " A"},
                   1,
                   2},
        EditorCase{"ShiftReturnOnlyMovesOn",
                   "AB\x8D"
                   "C",
                   {"AB", "C"},
                   1,
                   1},
        EditorCase{"LongLineTakesTwoRows", Repeat('X', 45), {Repeat('X', 40), "XXXXX"}, 1, 45},
        EditorCase{
            "DeleteJoinsTheRows", Repeat('X', 40) + "Y\x9D\x14", {Repeat('X', 39) + "Y"}, 0, 39},
        EditorCase{"EightyColumnsMakeANewLine",
                   Repeat('X', 80) + "Y",
                   {Repeat('X', 40), Repeat('X', 40), "Y"},
                   2,
                   1}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return info.param.name; });

TEST(ScreenEditor, StartsAsAMachineAtItsReadyPrompt) {
  MachineState machine;
  EXPECT_EQ(Row(machine, 0), "");
  EXPECT_EQ(Row(machine, 1), "    **** COMMODORE 64 BASIC V2 ****");
  EXPECT_EQ(Row(machine, 3), " 64K RAM SYSTEM  38911 BASIC BYTES FREE");
  EXPECT_EQ(Row(machine, 5), "READY.");
  EXPECT_EQ(Row(machine, 6), "");
  EXPECT_EQ(machine.Peek(0xD6), 6);
  EXPECT_EQ(machine.Peek(0xD3), 0);
  // The line's screen and colour addresses, its length, and the link table.
  EXPECT_EQ(machine.Peek(0xD1) | machine.Peek(0xD2) << 8, 0x04F0);
  EXPECT_EQ(machine.Peek(0xF3) | machine.Peek(0xF4) << 8, 0xD8F0);
  EXPECT_EQ(machine.Peek(0xD5), 39);
  EXPECT_EQ(machine.Peek(0xD9), 0x84);
  EXPECT_EQ(machine.Peek(0xD9 + 7), 0x85);
  EXPECT_EQ(machine.Peek(0xD9 + 24), 0x87);
  for (std::uint32_t cell = 0; cell < 1000; ++cell) {
    ASSERT_EQ(machine.Peek(kColoursAt + cell), 0x0E) << cell;
  }
  EXPECT_EQ(machine.Peek(0xD018), 0x15);
  EXPECT_EQ(machine.Peek(0xDD00) & 0x03, 0x03);  // bank 0
}

TEST(ScreenEditor, TypedCharactersTakeTheCurrentColour) {
  MachineState machine;
  ScreenEditor editor(machine);
  for (const char key : std::string("A\x1C"
                                    "B\x9A"
                                    "C"))
    editor.Type(static_cast<std::uint8_t>(key));
  const std::uint32_t row6 = kColoursAt + 6 * kScreenColumns;
  EXPECT_EQ(machine.Peek(row6), 0x0E);
  EXPECT_EQ(machine.Peek(row6 + 1), 0x02);  // red
  EXPECT_EQ(machine.Peek(row6 + 2), 0x0E);  // light blue again
  EXPECT_EQ(machine.Peek(0x0286), 0x0E);
  editor.Type(0x0E);  // lower case set
  EXPECT_EQ(machine.Peek(0xD018), 0x17);
  editor.Type(0x8E);
  EXPECT_EQ(machine.Peek(0xD018), 0x15);
}

TEST(ScreenEditor, ReturnReadsTheWholeLogicalLine) {
  MachineState machine;
  ScreenEditor editor(machine);
  editor.ClearScreen();
  editor.Print("PRINTED ");
  const std::string typed = Repeat('A', 37) + "-B";
  for (const char key : typed) editor.Type(static_cast<std::uint8_t>(key));
  editor.Type(0x13);  // home: RETURN reads the line the cursor is on, from its start
  editor.Type(0x11);  // down onto the second row of the same line
  EXPECT_EQ(editor.Type('\r'), "PRINTED " + typed);
  EXPECT_EQ(machine.Peek(0xD6), 2);
  EXPECT_EQ(machine.Peek(0xD3), 0);
  EXPECT_EQ(editor.Type('\r'), "");  // an empty row
  EXPECT_EQ(editor.Type('A'), std::nullopt);
}

TEST(ScreenEditor, ALongLineOpensARowAndTheBottomScrolls) {
  MachineState machine;
  ScreenEditor editor(machine);
  editor.ClearScreen();
  editor.Print("FIRST\rSECOND\r");
  editor.Type(0x13);
  for (const char key : Repeat('X', 41)) editor.Type(static_cast<std::uint8_t>(key));
  EXPECT_EQ(Row(machine, 1), "X");
  EXPECT_EQ(Row(machine, 2), "SECOND");  // pushed down by the opened row

  editor.ClearScreen();
  for (int line = 0; line < 27; ++line) editor.Print("LINE " + std::to_string(line) + "\r");
  // 27 lines and the cursor's row: the first three went off the top.
  EXPECT_EQ(Row(machine, 0), "LINE 3");
  EXPECT_EQ(Row(machine, 23), "LINE 26");
  EXPECT_EQ(Row(machine, 24), "");
  EXPECT_EQ(machine.Peek(0xD6), 24);
  // A two-row line at the top leaves as a whole.
  editor.ClearScreen();
  editor.Print(Repeat('L', 50) + "\r");
  for (int line = 0; line < 23; ++line) editor.Print("\r");
  EXPECT_EQ(Row(machine, 0), "");
  for (int row = 0; row < kScreenRows; ++row) EXPECT_EQ(machine.Peek(0xD9 + row) & 0x80, 0x80);
}

// Cursor cells a client wrote with nonsense are held to the screen, not followed off it.
TEST(ScreenEditor, WrittenCursorCellsStayOnTheScreen) {
  MachineState machine;
  const std::uint8_t wild[] = {0xFF};
  for (const std::uint32_t cell : {0xD6u, 0xD3u, 0x0288u, 0xD9u, 0xDAu}) {
    machine.Write(cell, wild);
  }
  ScreenEditor editor(machine);
  for (const char key : Repeat('Q', 100)) editor.Type(static_cast<std::uint8_t>(key));
  EXPECT_LT(machine.Peek(0xD6), kScreenRows);
  EXPECT_LT(machine.Peek(0xD3), 80);
  // The first Q and 40 more filled one line of two rows, 40 the next row, 19 the one below.
  EXPECT_EQ(Row(machine, 24), Repeat('Q', 19));
  EXPECT_EQ(machine.Peek(0xD3), 59);
}

TEST(ScreenCodes, EveryScreenCodeReadsBackAsACharacterThatShowsIt) {
  for (int code = 0; code < 128; ++code) {
    const std::uint8_t petscii = ScreenCodeToPetscii(static_cast<std::uint8_t>(code));
    EXPECT_EQ(PetsciiToScreenCode(petscii), code) << "screen code " << code;
    EXPECT_EQ(ScreenCodeToPetscii(static_cast<std::uint8_t>(code | 0x80)), petscii);
  }
}

TEST(ScreenCodes, PetsciiTable) {
  const std::pair<std::uint8_t, std::optional<std::uint8_t>> cases[] = {
      {'@', 0x00},          {'A', 0x01},          {'Z', 0x1A},          {'[', 0x1B},
      {' ', 0x20},          {'0', 0x30},          {'?', 0x3F},          {0x60, 0x40},
      {0x7F, 0x5F},         {0xA0, 0x60},         {0xBF, 0x7F},         {0xC1, 0x41},
      {0xDF, 0x5F},         {0xE0, 0x60},         {0xFE, 0x7E},         {0xFF, 0x5E},
      {0x0D, std::nullopt}, {0x00, std::nullopt}, {0x1F, std::nullopt}, {0x80, std::nullopt},
      {0x9F, std::nullopt},
  };
  for (const auto& [petscii, screen_code] : cases) {
    EXPECT_EQ(PetsciiToScreenCode(petscii), screen_code) << int{petscii};
  }
  EXPECT_EQ(PetsciiColour(0x1C), 2);
  EXPECT_EQ(PetsciiColour(0x90), 0);
  EXPECT_EQ(PetsciiColour(0x9B), 15);
  EXPECT_EQ(PetsciiColour(0x41), std::nullopt);
}

}  // namespace
}  // namespace kelvo::sim
