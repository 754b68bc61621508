#pragma once

// The simulated C64: 64 KiB of memory as the device's DMA sees it, and what the machine
// is doing (running, paused, showing the menu, switched off, at its READY prompt or running
// a program). Memory starts as a C64 that has just shown its READY prompt, so that a read
// of the screen or the border colour gives what a real machine would.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "internal/sim/machine_input.h"

namespace kelvo::sim {

inline constexpr std::size_t kMemorySize = 65536;

class MachineState {
 public:
  MachineState();

  // Bytes from `address` on; the caller keeps address + size within 64 KiB.
  std::span<const std::uint8_t> Read(std::uint32_t address, std::size_t size) const;
  void Write(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // One byte; the address wraps at 64 KiB.
  std::uint8_t Peek(std::uint32_t address) const { return memory_[address & 0xFFFF]; }
  void Poke(std::uint32_t address, std::uint8_t value) { memory_[address & 0xFFFF] = value; }

  // Reset: the screen, colours and system vectors as after power-on; other RAM (a loaded
  // program) stays. Reboot and power-off start from the power-on state.
  void Reset();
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
  // What machine:input holds down; reset and power-off let everything go.
  HeldInputs held_inputs;

  // Whether the keys in the keyboard buffer are being taken: at the READY prompt of a
  // machine that is on, running and not behind the menu.
  bool TakesKeys() const { return at_ready_prompt && powered && !paused && !menu_shown; }

 private:
  std::array<std::uint8_t, kMemorySize> memory_{};
};

}  // namespace kelvo::sim
