#include "internal/sim/menu_screen.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "internal/sim/device.h"
#include "internal/sim/ident.h"
#include "internal/sim/screen_editor.h"

namespace kelvo::sim {
namespace {

constexpr std::size_t kMenuCells = kScreenColumns * kScreenRows;
constexpr std::uint8_t kWhite = 0x01;
constexpr std::uint8_t kLightGrey = 0x0F;
constexpr std::uint8_t kCyan = 0x03;
constexpr char kHorizontalLine = 0x02;
constexpr std::uint8_t kReverse = 0x80;
constexpr int kFirstEntryRow = 2;
constexpr int kLastEntryRow = 23;

// The font has ASCII only; anything else shows as '?'.
char MenuChar(char c) { return c >= 0x20 && c < 0x7F ? c : '?'; }

std::uint8_t MenuColour(std::uint8_t foreground, std::uint8_t background = 0) {
  return static_cast<std::uint8_t>(foreground | background << 4);
}

void WriteMenuText(std::string& screen, int row, int column, std::string_view text,
                   std::uint8_t colour) {
  for (std::size_t i = 0; i < text.size() && column + i < kScreenColumns; ++i) {
    const std::size_t cell = row * kScreenColumns + column + i;
    screen[cell] = MenuChar(text[i]);
    screen[kMenuCells + cell] = static_cast<char>(colour);
  }
}

void CentreMenuText(std::string& screen, int row, std::string_view text, std::uint8_t colour) {
  const int column =
      static_cast<int>((kScreenColumns - std::min<std::size_t>(text.size(), 40)) / 2);
  WriteMenuText(screen, row, column, text, colour);
}

void DrawLine(std::string& screen, int row) {
  std::fill_n(screen.begin() + row * kScreenColumns, kScreenColumns, kHorizontalLine);
  std::fill_n(screen.begin() + kMenuCells + row * kScreenColumns, kScreenColumns,
              static_cast<char>(MenuColour(kLightGrey)));
}

void Reverse(std::string& screen, int row) {
  for (int column = 0; column < kScreenColumns; ++column) {
    char& cell = screen[row * kScreenColumns + column];
    cell = static_cast<char>(static_cast<std::uint8_t>(cell) | kReverse);
  }
}

}  // namespace

std::string MenuScreenBytes(const Device& device) {
  std::string screen(2 * kMenuCells, '\0');
  std::fill_n(screen.begin(), kMenuCells, ' ');
  std::fill_n(screen.begin() + kMenuCells, kMenuCells, static_cast<char>(MenuColour(kLightGrey)));
  CentreMenuText(screen, 0, MenuHeader(IdentFactsOf(device)), MenuColour(kWhite));
  DrawLine(screen, 1);
  int row = kFirstEntryRow;
  if (Result<std::vector<StorageEntry>> entries = device.storage.List("/")) {
    for (const StorageEntry& entry : *entries) {
      if (row > kLastEntryRow) break;
      const std::uint8_t colour = MenuColour(entry.is_dir ? kCyan : kLightGrey);
      WriteMenuText(screen, row, 0, entry.name.substr(0, 30), colour);
      WriteMenuText(screen, row, 31, entry.is_dir ? "DIR" : fmt::format("{}", entry.size), colour);
      ++row;
    }
  }
  if (row > kFirstEntryRow) Reverse(screen, kFirstEntryRow);
  DrawLine(screen, kScreenRows - 1);
  WriteMenuText(screen, kScreenRows - 1, 0, "/", MenuColour(kLightGrey));
  return screen;
}

}  // namespace kelvo::sim
