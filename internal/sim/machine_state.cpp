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

MachineState::Bank MachineState::BankAt(std::uint32_t address) const {
  if (address < 0xA000 || (address >= 0xC000 && address < 0xD000)) return Bank::kRAM;
  if (!roms) return address >= 0xD000 && address < 0xE000 ? Bank::kIO : Bank::kRAM;
  // Lines the processor port does not drive (direction bit 0) are pulled high.
  const std::uint8_t port = (memory_[1] & memory_[0]) | (~memory_[0] & 0x07);
  const bool loram = (port & 0x01) != 0;
  const bool hiram = (port & 0x02) != 0;
  const bool charen = (port & 0x04) != 0;
  if (address < 0xC000) return loram && hiram ? Bank::kBasic : Bank::kRAM;
  if (address >= 0xE000) return hiram ? Bank::kKernal : Bank::kRAM;
  if (!loram && !hiram) return Bank::kUnderIO;
  return charen ? Bank::kIO : Bank::kCharacters;
}

std::string MachineState::BusRead(std::uint32_t address, std::size_t size) const {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t at = address + static_cast<std::uint32_t>(i);
    std::uint8_t value = 0;
    switch (BankAt(at)) {
      case Bank::kRAM:
      case Bank::kIO:
        value = memory_[at];
        break;
      case Bank::kUnderIO:
        value = under_io_[at - 0xD000];
        break;
      case Bank::kBasic:
        value = roms->basic[at - 0xA000];
        break;
      case Bank::kKernal:
        value = roms->kernal[at - 0xE000];
        break;
      case Bank::kCharacters:
        value = roms->chargen[at - 0xD000];
        break;
    }
    bytes[i] = static_cast<char>(value);
  }
  return bytes;
}

void MachineState::BusWrite(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t at = address + static_cast<std::uint32_t>(i);
    const Bank bank = BankAt(at);
    const bool beneath_io = at >= 0xD000 && at < 0xE000 && bank != Bank::kIO;
    (beneath_io ? under_io_[at - 0xD000] : memory_[at]) = bytes[i];
  }
}

void MachineState::Reset() {
  ShowReadyScreen(*this);
  at_ready_prompt = true;
  paused = false;
  menu_shown = false;
  powered = true;
  held_inputs = HeldInputs();
}

void MachineState::Reboot() {
  Poke(0x8005, 0x00);
  Reset();
}

void MachineState::PowerOff() {
  HeldInputs held = std::move(held_inputs);
  PowerCycle();
  held_inputs = std::move(held);
  powered = false;
}

void MachineState::PowerCycle() {
  // Power-on RAM holds alternating runs of $00 and $FF.
  for (std::size_t i = 0; i < kMemorySize; ++i) memory_[i] = (i / 64) % 2 == 0 ? 0x00 : 0xFF;
  for (std::size_t i = 0; i < under_io_.size(); ++i) {
    under_io_[i] = memory_[0xD000 + i];
  }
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
