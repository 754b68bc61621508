#pragma once

// The KERNAL's screen editor at the READY prompt, over the simulated machine's memory: a
// key or a printed character lands at the cursor as a screen code in the current colour,
// the cursor keys, HOME, CLR, DEL and INST move and edit, lines longer than 40 columns
// join the row below into one logical line of up to 80, and the screen scrolls at the
// bottom. RETURN hands back the logical line the cursor is on, read off the screen.
//
// Everything the editor knows lives where the KERNAL keeps it, so that a client reading
// memory sees the real places: the cursor row at $D6, its column within the logical line
// at $D3, the line's screen and colour addresses at $D1/$D2 and $F3/$F4, the line length
// at $D5, the quote flag at $D4, reverse video at $C7, the colour at $0286, the screen page
// at $0288 and the line links at $D9 (bit 7 set: the row starts a logical line). Values a
// client wrote there are taken within their limits, never trusted to stay on the screen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::sim {

class MachineState;

inline constexpr int kScreenColumns = 40;
inline constexpr int kScreenRows = 25;

class ScreenEditor {
 public:
  explicit ScreenEditor(MachineState& machine) : machine_(machine) {}

  // CLR: spaces in the current colour, every row a line of its own, the cursor home.
  void ClearScreen();
  // What the KERNAL's CHROUT does with `petscii`: RETURN only starts a new line.
  void Print(std::string_view petscii);
  // A key taken from the keyboard buffer. RETURN gives the logical line the cursor was on
  // (PETSCII, trailing spaces left out) and moves the cursor to the start of the next.
  std::optional<std::string> Type(std::uint8_t key);

 private:
  struct Cursor {
    int row = 0;
    int column = 0;  // on the row, 0-39
    bool quote = false;
    bool reverse = false;
    std::uint8_t colour = 0;
    bool starts[kScreenRows] = {};  // the row starts a logical line
  };

  Cursor Load() const;
  void Store(const Cursor& cursor);
  std::uint32_t ScreenBase() const;

  // One character or control code; `key` says it came from the keyboard.
  std::optional<std::string> Handle(Cursor& cursor, std::uint8_t code, bool key);
  bool Control(Cursor& cursor, std::uint8_t code);
  void Put(Cursor& cursor, std::uint8_t screen_code);
  void Advance(Cursor& cursor);
  void NewLine(Cursor& cursor);
  void Delete(Cursor& cursor);
  void Insert(Cursor& cursor);
  std::string ReadLine(const Cursor& cursor) const;

  int LineStart(const Cursor& cursor, int row) const;
  int LineEnd(const Cursor& cursor, int row) const;
  // Joins the row below to the cursor's single-row line, opening a blank row there.
  void Extend(Cursor& cursor);
  void ScrollUp(Cursor& cursor);
  void MoveRow(int from, int to);
  void MoveCell(int from_row, int from_column, int to_row, int to_column);
  void ClearRow(const Cursor& cursor, int row);

  std::uint8_t Cell(int row, int column) const;
  void SetCell(int row, int column, std::uint8_t screen_code, std::uint8_t colour);

  MachineState& machine_;
};

}  // namespace kelvo::sim
