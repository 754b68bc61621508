#include "internal/sim/menu_screen.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "internal/sim/device.h"
#include "internal/sim/screen_editor.h"

namespace kelvo::sim {
namespace {

constexpr std::size_t kMenuCells = kScreenColumns * kScreenRows;
constexpr char kWhite = 0x01;
constexpr char kLightGrey = 0x0F;
constexpr char kGrey = 0x0C;
constexpr int kFirstEntryRow = 3;
constexpr int kLastEntryRow = 22;

// ASCII in the upper case/graphics set: letters in capitals, what the set lacks as '?'.
char MenuScreenCode(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 0x40 && c <= 0x5F) return static_cast<char>(c - 0x40);
  if (c >= 0x20 && c <= 0x3F) return c;
  return '?';
}

void WriteMenuText(std::string& screen, int row, int column, std::string_view text, char colour) {
  for (std::size_t i = 0; i < text.size() && column + i < kScreenColumns; ++i) {
    const std::size_t cell = row * kScreenColumns + column + i;
    screen[cell] = MenuScreenCode(text[i]);
    screen[kMenuCells + cell] = colour;
  }
}

void CentreMenuText(std::string& screen, int row, std::string_view text, char colour) {
  const int column =
      static_cast<int>((kScreenColumns - std::min<std::size_t>(text.size(), 40)) / 2);
  WriteMenuText(screen, row, column, text, colour);
}

}  // namespace

std::string MenuScreenBytes(const Device& device) {
  std::string screen(2 * kMenuCells, '\0');
  std::fill_n(screen.begin(), kMenuCells, ' ');
  std::fill_n(screen.begin() + kMenuCells, kMenuCells, kLightGrey);
  CentreMenuText(screen, 0, "*** KELVO-SIM ***", kWhite);
  CentreMenuText(screen, 1,
                 fmt::format("FIRMWARE {}", FirmwareVersionName(device.options.firmware.version)),
                 kGrey);
  int row = kFirstEntryRow;
  if (Result<std::vector<StorageEntry>> entries = device.storage.List("/")) {
    for (const StorageEntry& entry : *entries) {
      if (row > kLastEntryRow) break;
      WriteMenuText(screen, row, 1, entry.name.substr(0, 28), kLightGrey);
      WriteMenuText(screen, row, 31, entry.is_dir ? "DIR" : fmt::format("{}", entry.size),
                    kLightGrey);
      ++row;
    }
  }
  CentreMenuText(screen, kScreenRows - 1, "F1 HELP  F5 ACTIONS  RUN/STOP LEAVE", kGrey);
  return screen;
}

}  // namespace kelvo::sim
