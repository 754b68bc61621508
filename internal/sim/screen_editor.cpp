/*
 * Each public call loads the editor's state from the KERNAL's memory cells into a Cursor, works on
 * that copy through Handle and its helpers, and then writes all of it back with Store, so memory
 * is the only state kept between calls. The Cursor's starts array groups rows into logical lines
 * of one or two rows. LineStart and LineEnd find a line's rows from that array, and Advance,
 * Extend, ScrollUp, Delete and Insert keep it in step as they move cells. Cell and SetCell reach
 * screen memory at the page ScreenBase reads and colour memory at $D800, and every move carries a
 * character's colour along with it.
 */
#include "internal/sim/screen_editor.h"

#include <algorithm>

#include "internal/sim/machine_state.h"
#include "internal/sim/screen_codes.h"

namespace kelvo::sim {
namespace {

constexpr std::uint32_t kLinePointer = 0x00D1;
constexpr std::uint32_t kColumn = 0x00D3;
constexpr std::uint32_t kQuoteFlag = 0x00D4;
constexpr std::uint32_t kLineLength = 0x00D5;
constexpr std::uint32_t kRow = 0x00D6;
constexpr std::uint32_t kLineLinks = 0x00D9;
constexpr std::uint32_t kColourPointer = 0x00F3;
constexpr std::uint32_t kReverseFlag = 0x00C7;
constexpr std::uint32_t kTextColour = 0x0286;
constexpr std::uint32_t kScreenPage = 0x0288;
constexpr std::uint32_t kColourMemory = 0xD800;
constexpr std::uint32_t kVICMemorySetup = 0xD018;
constexpr std::uint8_t kBlankCode = 0x20;
// 40 columns by 25 rows gives 1000 cells, the span ScreenBase checks against the end of memory.
constexpr int kEditorCells = kScreenColumns * kScreenRows;

void EditorPokeWord(MachineState& machine, std::uint32_t address, std::uint32_t value) {
  machine.Poke(address, static_cast<std::uint8_t>(value & 0xFF));
  machine.Poke(address + 1, static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

// The page byte becomes an address. A page whose 1000 cells would run past kMemorySize falls back
// to $0400, so cell addresses never leave memory.
std::uint32_t ScreenEditor::ScreenBase() const {
  const std::uint32_t base = std::uint32_t{machine_.Peek(kScreenPage)} << 8;
  return base + kEditorCells <= kMemorySize ? base : 0x0400;
}

// The row from $D6 is clamped to 0-24 and taken as the cursor's own row. $D3 is clamped to 79 and
// reduced to a column on that row, so 45 gives column 5.
ScreenEditor::Cursor ScreenEditor::Load() const {
  Cursor cursor;
  for (int row = 0; row < kScreenRows; ++row) {
    // A row can only continue a line that starts on the row above.
    const bool linked = (machine_.Peek(kLineLinks + row) & 0x80) == 0;
    // Row 0 always starts a line, and a clear bit 7 under a row that already continues a line
    // still counts as a start, so no logical line spans three rows.
    cursor.starts[row] = row == 0 || !linked || !cursor.starts[row - 1];
  }
  cursor.row = std::min<int>(machine_.Peek(kRow), kScreenRows - 1);
  const int column = std::min<int>(machine_.Peek(kColumn), 2 * kScreenColumns - 1);
  cursor.column = column % kScreenColumns;
  cursor.quote = machine_.Peek(kQuoteFlag) != 0;
  cursor.reverse = machine_.Peek(kReverseFlag) != 0;
  cursor.colour = machine_.Peek(kTextColour) & 0x0F;
  return cursor;
}

// Store writes Load's cells back in KERNAL form: $D3 holds the offset within the logical line,
// 0-79, and the line pointers point at the line's first row.
void ScreenEditor::Store(const Cursor& cursor) {
  const std::uint32_t base = ScreenBase();
  const int start = LineStart(cursor, cursor.row);
  machine_.Poke(kRow, static_cast<std::uint8_t>(cursor.row));
  machine_.Poke(kColumn,
                static_cast<std::uint8_t>((cursor.row - start) * kScreenColumns + cursor.column));
  // A line of two rows has length 79, a single row 39.
  machine_.Poke(kLineLength, static_cast<std::uint8_t>(LineEnd(cursor, start) > start ? 79 : 39));
  EditorPokeWord(machine_, kLinePointer, base + start * kScreenColumns);
  EditorPokeWord(machine_, kColourPointer, kColourMemory + start * kScreenColumns);
  for (int row = 0; row < kScreenRows; ++row) {
    // Each link byte is the high byte of its row's screen address, with bit 7 set for a start.
    // With the screen at $0400, row 7 begins at $0518, so a starting row 7 gets $85.
    const std::uint32_t high = (base + row * kScreenColumns) >> 8;
    machine_.Poke(kLineLinks + row,
                  static_cast<std::uint8_t>(high | (cursor.starts[row] ? 0x80 : 0)));
  }
  machine_.Poke(kQuoteFlag, cursor.quote ? 1 : 0);
  machine_.Poke(kReverseFlag, cursor.reverse ? 0x12 : 0);
  machine_.Poke(kTextColour, cursor.colour);
}

// ClearScreen reuses the CLR control code, so CLR typed as a key and ClearScreen clear the screen
// the same way.
void ScreenEditor::ClearScreen() {
  Cursor cursor = Load();
  Control(cursor, 0x93);
  Store(cursor);
}

// Passing key as false means a RETURN in printed text never reads a line back.
void ScreenEditor::Print(std::string_view petscii) {
  Cursor cursor = Load();
  for (const char c : petscii) Handle(cursor, static_cast<std::uint8_t>(c), false);
  Store(cursor);
}

// Only a RETURN key yields a line. Every other key gives nothing.
std::optional<std::string> ScreenEditor::Type(std::uint8_t key) {
  Cursor cursor = Load();
  std::optional<std::string> line = Handle(cursor, key, true);
  Store(cursor);
  return line;
}

std::optional<std::string> ScreenEditor::Handle(Cursor& cursor, std::uint8_t code, bool key) {
  // The line is read before NewLine moves the cursor, since NewLine would otherwise take the
  // cursor off the line it has to read.
  if (code == 0x0D && key) {
    std::string line = ReadLine(cursor);
    NewLine(cursor);
    return line;
  }
  if (code == 0x0D || code == 0x8D) {
    NewLine(cursor);
    return std::nullopt;
  }
  // A quote toggles quote mode before it is drawn, so the quote itself shows plainly. DEL is
  // tested before the quote flag, so it still deletes inside quotes.
  if (const std::optional<std::uint8_t> screen_code = PetsciiToScreenCode(code)) {
    if (code == '"') cursor.quote = !cursor.quote;
    Put(cursor, *screen_code);
  } else if (code == 0x14) {
    Delete(cursor);
  } else if (cursor.quote) {
    // In quote mode a control code is shown as a character instead of being carried out. Put still
    // applies reverse video if that is on.
    Put(cursor, QuotedControlScreenCode(code));
  } else {
    Control(cursor, code);
  }
  return std::nullopt;
}

// The control codes the editor carries out outside quotes; others are ignored.
bool ScreenEditor::Control(Cursor& cursor, std::uint8_t code) {
  // The colour codes are checked before the switch, so none of them reaches its cases.
  if (const std::optional<std::uint8_t> colour = PetsciiColour(code)) {
    cursor.colour = *colour;
    return true;
  }
  switch (code) {
    case 0x11:  // down
      // Going down past row 24 makes the row 25, and ScrollUp brings it back to 24 after the top
      // line leaves.
      if (++cursor.row == kScreenRows) ScrollUp(cursor);
      return true;
    case 0x91:  // up
      if (cursor.row > 0) --cursor.row;
      return true;
    case 0x1D:  // right
      Advance(cursor);
      return true;
    case 0x9D:  // left
      // From column 0 the cursor goes to column 39 of the row above. On row 0 it does not move.
      if (cursor.column > 0) {
        --cursor.column;
      } else if (cursor.row > 0) {
        --cursor.row;
        cursor.column = kScreenColumns - 1;
      }
      return true;
    case 0x13:  // HOME
      cursor.row = 0;
      cursor.column = 0;
      return true;
    case 0x93:  // CLR
      // Every row becomes a line of its own and is blanked in the current colour.
      for (int row = 0; row < kScreenRows; ++row) {
        cursor.starts[row] = true;
        ClearRow(cursor, row);
      }
      cursor.row = 0;
      cursor.column = 0;
      return true;
    case 0x94:
      Insert(cursor);
      return true;
    case 0x12:
      cursor.reverse = true;
      return true;
    case 0x92:
      cursor.reverse = false;
      return true;
    case 0x0E:  // lower/upper case character set
      // Bit 1 of $D018 picks the character set, so $15 becomes $17 here and back again below.
      machine_.Poke(kVICMemorySetup, machine_.Peek(kVICMemorySetup) | 0x02);
      return true;
    case 0x8E:  // upper case/graphics
      machine_.Poke(kVICMemorySetup, machine_.Peek(kVICMemorySetup) & ~0x02);
      return true;
    default:
      return false;
  }
}

void ScreenEditor::Put(Cursor& cursor, std::uint8_t screen_code) {
  // Reverse video sets bit 7 of the screen code.
  SetCell(cursor.row, cursor.column, cursor.reverse ? screen_code | 0x80 : screen_code,
          cursor.colour);
  Advance(cursor);
}

// One column on; past the last column the logical line grows to a second row, or the
// cursor goes on to the next line when it has two already.
void ScreenEditor::Advance(Cursor& cursor) {
  if (++cursor.column < kScreenColumns) return;
  cursor.column = 0;
  // The line grows only when it has one row and the cursor is on that row. After typing Z at
  // column 39 of row 0, row 1 joins row 0's line and $D3 reads 40. From the second row of a line
  // the cursor moves to the next row instead.
  const bool single = LineEnd(cursor, cursor.row) == cursor.row && cursor.starts[cursor.row];
  if (single) {
    Extend(cursor);
  } else if (++cursor.row == kScreenRows) {
    ScrollUp(cursor);
  }
}

void ScreenEditor::Extend(Cursor& cursor) {
  // A line on the bottom row is scrolled up first so that a row exists below it. Below is computed
  // after that scroll.
  if (cursor.row == kScreenRows - 1) ScrollUp(cursor);
  const int below = cursor.row + 1;
  // The rows beneath move down one together with their start flags, and the old bottom row is
  // overwritten.
  for (int row = kScreenRows - 1; row > below; --row) {
    MoveRow(row - 1, row);
    cursor.starts[row] = cursor.starts[row - 1];
  }
  ClearRow(cursor, below);
  cursor.starts[below] = false;
  cursor.row = below;
}

void ScreenEditor::NewLine(Cursor& cursor) {
  // The cursor moves past the whole logical line, so RETURN on the first row of a two-row line
  // lands two rows down.
  cursor.row = LineEnd(cursor, cursor.row) + 1;
  cursor.column = 0;
  cursor.quote = false;
  cursor.reverse = false;
  if (cursor.row == kScreenRows) ScrollUp(cursor);
}

// The top logical line leaves the screen; the cursor's row moves up with the rest.
void ScreenEditor::ScrollUp(Cursor& cursor) {
  // The top logical line has 1 or 2 rows, and all of them leave together. The freed rows at the
  // bottom are blanked and made starts.
  const int gone = LineEnd(cursor, 0) + 1;
  for (int row = gone; row < kScreenRows; ++row) {
    MoveRow(row, row - gone);
    cursor.starts[row - gone] = cursor.starts[row];
  }
  for (int row = kScreenRows - gone; row < kScreenRows; ++row) {
    cursor.starts[row] = true;
    ClearRow(cursor, row);
  }
  cursor.row = std::max(0, cursor.row - gone);
}

// DEL: the character left of the cursor goes, the rest of the logical line closes up.
void ScreenEditor::Delete(Cursor& cursor) {
  const int start = LineStart(cursor, cursor.row);
  // At is the offset within the logical line. At 0, DEL never joins this line to the line above.
  const int at = (cursor.row - start) * kScreenColumns + cursor.column;
  if (at == 0) return;
  // For a two-row line, last is 79. With 40 X's and Y on the second row, DEL at offset 40 moves Y
  // to offset 39 and blanks cell 79, and the cursor ends at row 0, column 39.
  const int last = (LineEnd(cursor, start) - start + 1) * kScreenColumns - 1;
  for (int i = at; i <= last; ++i) {
    const int to = i - 1;
    MoveCell(start + i / kScreenColumns, i % kScreenColumns, start + to / kScreenColumns,
             to % kScreenColumns);
  }
  SetCell(start + last / kScreenColumns, last % kScreenColumns, kBlankCode, cursor.colour);
  cursor.row = start + (at - 1) / kScreenColumns;
  cursor.column = (at - 1) % kScreenColumns;
}

// INST: a space opens at the cursor; a full single row first grows into a second one, a
// full line of 80 takes no more.
void ScreenEditor::Insert(Cursor& cursor) {
  int start = LineStart(cursor, cursor.row);
  int last = (LineEnd(cursor, start) - start + 1) * kScreenColumns - 1;
  // Only a non-space in the last cell forces growth, and a reversed space ($A0) counts as a
  // non-space.
  if (Cell(start + last / kScreenColumns, last % kScreenColumns) != kBlankCode) {
    if (last >= 2 * kScreenColumns - 1) return;
    // A copy of the cursor is extended from the line's first row. Only its start flags come back,
    // because the cells have already moved in memory.
    Cursor grown = cursor;
    grown.row = start;
    Extend(grown);
    // If the line sat on row 24, Extend scrolls first. Then grown.row ends at 24 rather than 25,
    // so the cursor moves up one and start becomes 23.
    cursor.row += grown.row - 1 - start;  // a scroll moved the line up
    std::copy(std::begin(grown.starts), std::end(grown.starts), std::begin(cursor.starts));
    start = grown.row - 1;
    last = 2 * kScreenColumns - 1;
  }
  const int at = (cursor.row - start) * kScreenColumns + cursor.column;
  // The shift runs from the end backwards so that no cell is read after it is overwritten. The
  // last cell, known blank, is dropped.
  for (int i = last; i > at; --i) {
    const int from = i - 1;
    MoveCell(start + from / kScreenColumns, from % kScreenColumns, start + i / kScreenColumns,
             i % kScreenColumns);
  }
  SetCell(cursor.row, cursor.column, kBlankCode, cursor.colour);
}

std::string ScreenEditor::ReadLine(const Cursor& cursor) const {
  const int start = LineStart(cursor, cursor.row);
  const int end = LineEnd(cursor, start);
  std::string line;
  // The line is read from its first row, even when the cursor is on its second. It gives at most
  // 80 characters.
  for (int row = start; row <= end; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      line += static_cast<char>(ScreenCodeToPetscii(Cell(row, column)));
    }
  }
  const std::size_t kept = line.find_last_not_of(' ');
  // A line of spaces only gives npos, so the erase empties the string.
  line.erase(kept == std::string::npos ? 0 : kept + 1);
  return line;
}

int ScreenEditor::LineStart(const Cursor& cursor, int row) const {
  // This is correct only while lines span at most two rows, since a row that does not start a line
  // must then belong to the row above.
  return cursor.starts[row] ? row : row - 1;
}

int ScreenEditor::LineEnd(const Cursor& cursor, int row) const {
  const int start = LineStart(cursor, row);
  // The row after the start belongs to the line if it exists and does not start a line itself.
  return start + 1 < kScreenRows && !cursor.starts[start + 1] ? start + 1 : start;
}

void ScreenEditor::MoveRow(int from, int to) {
  for (int column = 0; column < kScreenColumns; ++column) MoveCell(from, column, to, column);
}

// A character keeps its colour when the editor moves it.
void ScreenEditor::MoveCell(int from_row, int from_column, int to_row, int to_column) {
  // The source colour is read before SetCell writes, so a cell moved onto its own neighbour keeps
  // its colour.
  const std::uint32_t colour = kColourMemory + from_row * kScreenColumns + from_column;
  SetCell(to_row, to_column, Cell(from_row, from_column), machine_.Peek(colour));
}

void ScreenEditor::ClearRow(const Cursor& cursor, int row) {
  for (int column = 0; column < kScreenColumns; ++column) {
    SetCell(row, column, kBlankCode, cursor.colour);
  }
}

std::uint8_t ScreenEditor::Cell(int row, int column) const {
  // Cell does no bounds check. Callers keep rows 0-24 and columns 0-39.
  return machine_.Peek(ScreenBase() + row * kScreenColumns + column);
}

void ScreenEditor::SetCell(int row, int column, std::uint8_t screen_code, std::uint8_t colour) {
  const int offset = row * kScreenColumns + column;
  machine_.Poke(ScreenBase() + offset, screen_code);
  // Colour memory stays at $D800 whatever screen page $0288 names.
  machine_.Poke(kColourMemory + offset, colour);
}

}  // namespace kelvo::sim
