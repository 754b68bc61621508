#include "cmd/kelvo/root.h"

namespace kelvo::app {
namespace {

constexpr char kMachineLong[] =
    "Control the C64 Ultimate machine state and perform memory operations.\n"
    "\n"
    "Commands include reset, reboot, pause/resume, power control, and direct\n"
    "memory read/write operations via DMA.";

}  // namespace

void AddMachineCommands(cli::Command& root) {
  [[maybe_unused]] cli::Command& machine = root.AddCommand({
      .use = "machine",
      .summary = "Machine control and memory operations",
      .long_description = kMachineLong,
  });
  // The group's commands are added to `machine` here.
}

}  // namespace kelvo::app
