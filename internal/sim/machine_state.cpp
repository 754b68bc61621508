#include "internal/sim/machine_state.h"

#include <algorithm>
#include <string_view>

namespace kelvo::sim {
namespace {

constexpr std::uint32_t kScreen = 0x0400;
constexpr std::uint32_t kColourRam = 0xD800;
constexpr std::size_t kScreenCells = 1000;

// A C64 screen code for the characters of the start-up banner.
std::uint8_t ScreenCode(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
  return static_cast<std::uint8_t>(c);  // space, digits and punctuation keep their codes
}

void Poke(std::array<std::uint8_t, kMemorySize>& memory, std::uint32_t address,
          std::uint8_t value) {
  memory[address] = value;
}

void PokeWord(std::array<std::uint8_t, kMemorySize>& memory, std::uint32_t address,
              std::uint16_t value) {
  memory[address] = static_cast<std::uint8_t>(value & 0xFF);
  memory[address + 1] = static_cast<std::uint8_t>(value >> 8);
}

// What the KERNAL and BASIC leave after start-up: processor port, vectors, BASIC pointers
// for an empty program, the banner on a cleared screen, light blue on blue.
void ShowReadyScreen(std::array<std::uint8_t, kMemorySize>& memory) {
  Poke(memory, 0x0000, 0x2F);
  Poke(memory, 0x0001, 0x37);
  PokeWord(memory, 0x002B, 0x0801);  // start of BASIC
  PokeWord(memory, 0x002D, 0x0803);  // start of variables
  PokeWord(memory, 0x002F, 0x0803);
  PokeWord(memory, 0x0031, 0x0803);
  PokeWord(memory, 0x0037, 0xA000);  // end of BASIC memory
  Poke(memory, 0x00C6, 0x00);        // no key waiting
  Poke(memory, 0x0288, 0x04);        // screen page
  Poke(memory, 0x0289, 0x0A);        // keyboard buffer size
  PokeWord(memory, 0x0314, 0xEA31);  // IRQ
  PokeWord(memory, 0x0316, 0xFE66);  // BRK
  PokeWord(memory, 0x0318, 0xFE47);  // NMI
  Poke(memory, 0x0800, 0x00);
  PokeWord(memory, 0x0801, 0x0000);  // no program

  std::fill_n(memory.begin() + kScreen, kScreenCells, ScreenCode(' '));
  const std::pair<int, std::string_view> lines[] = {
      {1, "    **** COMMODORE 64 BASIC V2 ****"},
      {3, " 64K RAM SYSTEM  38911 BASIC BYTES FREE"},
      {5, "READY."},
  };
  for (const auto& [row, text] : lines) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      memory[kScreen + static_cast<std::uint32_t>(row) * 40 + i] = ScreenCode(text[i]);
    }
  }
  std::fill_n(memory.begin() + kColourRam, kScreenCells, 0x0E);
  // VIC-II colour registers read back with their unused upper bits set.
  Poke(memory, 0xD020, 0xFE);
  Poke(memory, 0xD021, 0xF6);
}

}  // namespace

MachineState::MachineState() { PowerCycle(); }

std::span<const std::uint8_t> MachineState::Read(std::uint32_t address, std::size_t size) const {
  return std::span<const std::uint8_t>(memory_).subspan(address, size);
}

void MachineState::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + address);
}

void MachineState::Reset() {
  ShowReadyScreen(memory_);
  paused = false;
  menu_shown = false;
  powered = true;
  held_inputs = HeldInputs();
}

void MachineState::PowerCycle() {
  // Power-on RAM holds alternating runs of $00 and $FF.
  for (std::size_t i = 0; i < kMemorySize; ++i) memory_[i] = (i / 64) % 2 == 0 ? 0x00 : 0xFF;
  ShowReadyScreen(memory_);
  paused = false;
  menu_shown = false;
  powered = true;
  started.clear();
  debug_register = 0;
  held_inputs = HeldInputs();
}

}  // namespace kelvo::sim
