#pragma once

// The simulated C64: 64 KiB of memory as the device's DMA sees it, and what the machine
// is doing (running, paused, showing the menu, switched off, at its READY prompt or running
// a program). Memory starts as a C64 that has just shown its READY prompt, so that a read
// of the screen or the border colour gives what a real machine would.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "internal/sim/machine_input.h"
#include "internal/sim/rom_images.h"

namespace kelvo::sim {

inline constexpr std::size_t kMemorySize = 65536;

class MachineState {
 public:
  MachineState();

  // Bytes from `address` on; the caller keeps address + size within 64 KiB. The machine's
  // own view: RAM, and the I/O chips at $D000-$DFFF.
  std::span<const std::uint8_t> Read(std::uint32_t address, std::size_t size) const;
  void Write(std::uint32_t address, std::span<const std::uint8_t> bytes);

  // What DMA sees and changes, as the device's memory reads and writes do. With ROM images,
  // the bus as the processor port ($00/$01) banks it: BASIC at $A000-$BFFF, KERNAL at
  // $E000-$FFFF, I/O or the character ROM at $D000-$DFFF, RAM beneath where they are not (a
  // write always reaches RAM, or I/O where that is mapped). Without them, RAM and I/O as
  // Read has them.
  std::string BusRead(std::uint32_t address, std::size_t size) const;
  void BusWrite(std::uint32_t address, std::span<const std::uint8_t> bytes);
  std::shared_ptr<const RomImages> roms;
  // One byte; the address wraps at 64 KiB.
  std::uint8_t Peek(std::uint32_t address) const { return memory_[address & 0xFFFF]; }
  void Poke(std::uint32_t address, std::uint8_t value) { memory_[address & 0xFFFF] = value; }

  // Reset: the screen, colours and system vectors as after power-on; other RAM (a loaded
  // program) stays, keys held by machine:input are let go. Reboot does the same after
  // clearing a cartridge's CBM80 signature ($8005), so that a program in memory no longer
  // takes the start. Power-off wipes RAM but keeps the held keys; power-on starts afresh.
  void Reset();
  void Reboot();
  void PowerOff();
  void PowerCycle();

  bool paused = false;
  bool menu_shown = false;
  bool powered = true;
  // BASIC waits at READY for a line and its screen editor takes the typed keys; false once
  // something is started that does not read the keyboard, until the next reset.
  bool at_ready_prompt = true;
  // What was last started: "" after power-on, else e.g. "program /USB0/a.prg".
  std::string started;
  std::uint8_t debug_register = 0;
  // What machine:input holds down, and the taps it has still to play.
  HeldInputs held_inputs;
  std::deque<QueuedTap> tap_queue;

  // Whether the keys in the keyboard buffer are being taken: at the READY prompt of a
  // machine that is on, running and not behind the menu.
  bool TakesKeys() const { return at_ready_prompt && powered && !paused && !menu_shown; }

 private:
  // The memory map at `address` for DMA.
  enum class Bank { kRAM, kIO, kUnderIO, kBasic, kKernal, kCharacters };
  Bank BankAt(std::uint32_t address) const;

  std::array<std::uint8_t, kMemorySize> memory_{};
  // The RAM at $D000-$DFFF, which memory_ gives to the I/O chips.
  std::array<std::uint8_t, 0x1000> under_io_{};
};

}  // namespace kelvo::sim
