#include "internal/sim/machine_state.h"

#include <algorithm>
#include <string_view>

#include "internal/sim/screen_editor.h"

namespace kelvo::sim {
namespace {

void StatePokeWord(MachineState& machine, std::uint32_t address, std::uint16_t value) {
  machine.Poke(address, static_cast<std::uint8_t>(value & 0xFF));
  machine.Poke(address + 1, static_cast<std::uint8_t>(value >> 8));
}

// What the KERNAL and BASIC leave after start-up: processor port, vectors, BASIC pointers
// for an empty program, the video chip looking at the screen at $0400 in bank 0, and the
// banner on a cleared screen, light blue on blue, the cursor below READY.
void ShowReadyScreen(MachineState& machine) {
  machine.Poke(0x0000, 0x2F);
  machine.Poke(0x0001, 0x37);
  StatePokeWord(machine, 0x002B, 0x0801);  // start of BASIC
  StatePokeWord(machine, 0x002D, 0x0803);  // start of variables
  StatePokeWord(machine, 0x002F, 0x0803);
  StatePokeWord(machine, 0x0031, 0x0803);
  StatePokeWord(machine, 0x0037, 0xA000);  // end of BASIC memory
  machine.Poke(0x00C6, 0x00);              // no key waiting
  machine.Poke(0x00C7, 0x00);              // reverse video off
  machine.Poke(0x00D4, 0x00);              // quote mode off
  machine.Poke(0x0286, 0x0E);              // text colour: light blue
  machine.Poke(0x0288, 0x04);              // screen page
  machine.Poke(0x0289, 0x0A);              // keyboard buffer size
  StatePokeWord(machine, 0x0314, 0xEA31);  // IRQ
  StatePokeWord(machine, 0x0316, 0xFE66);  // BRK
  StatePokeWord(machine, 0x0318, 0xFE47);  // NMI
  machine.Poke(0x0800, 0x00);
  StatePokeWord(machine, 0x0801, 0x0000);  // no program
  // VIC-II: text mode, 25 rows, 40 columns, screen $0400, upper case/graphics at $1000.
  machine.Poke(0xD011, 0x1B);
  machine.Poke(0xD016, 0xC8);
  machine.Poke(0xD018, 0x15);
  // CIA 2 port A selects bank 0 ($0000-$3FFF) with its low bits set.
  machine.Poke(0xDD00, 0x97);
  machine.Poke(0xDD02, 0x3F);
  // VIC-II colour registers read back with their unused upper bits set.
  machine.Poke(0xD020, 0xFE);
  machine.Poke(0xD021, 0xF6);

  ScreenEditor editor(machine);
  editor.ClearScreen();
  editor.Print(
      "\r    **** COMMODORE 64 BASIC V2 ****\r"
      "\r 64K RAM SYSTEM  38911 BASIC BYTES FREE\r"
      "\rREADY.\r");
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
  ShowReadyScreen(*this);
  at_ready_prompt = true;
  paused = false;
  menu_shown = false;
  powered = true;
  held_inputs = HeldInputs();
}

void MachineState::PowerCycle() {
  // Power-on RAM holds alternating runs of $00 and $FF.
  for (std::size_t i = 0; i < kMemorySize; ++i) memory_[i] = (i / 64) % 2 == 0 ? 0x00 : 0xFF;
  ShowReadyScreen(*this);
  at_ready_prompt = true;
  paused = false;
  menu_shown = false;
  powered = true;
  started.clear();
  debug_register = 0;
  held_inputs = HeldInputs();
}

}  // namespace kelvo::sim
