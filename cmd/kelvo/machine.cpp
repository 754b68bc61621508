#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/client.h"
#include "internal/api/endpoints.h"
#include "internal/api/machine_dump.h"
#include "internal/output/stream.h"
#include "internal/platform/file_status.h"

namespace kelvo::app {
namespace {

namespace endpoints = api::endpoints;

constexpr char kMachineLong[] =
    "Control the C64 Ultimate machine state and perform memory operations.\n"
    "\n"
    "Commands include reset, reboot, pause/resume, power control, and direct\n"
    "memory read/write operations via DMA.";

// The commands that only ask the machine to do something: a PUT without parameters.
struct Action {
  const char* use;
  const char* summary;
  const char* long_description;
  const api::Endpoint& row;
  const char* failure;
  const char* success;
};

const Action kActions[] = {
    {"reset", "Reset the machine",
     "Send a reset signal to the machine without changing configuration.", endpoints::kMachineReset,
     "Failed to reset machine", "Machine reset successfully"},
    {"reboot", "Reboot the machine", "Restart the machine with cartridge reinitialization.",
     endpoints::kMachineReboot, "Failed to reboot machine", "Machine rebooted successfully"},
    {"pause", "Pause the machine", "Pause the machine by pulling the DMA line low.",
     endpoints::kMachinePause, "Failed to pause machine", "Machine paused"},
    {"resume", "Resume the machine", "Resume the machine from paused state.",
     endpoints::kMachineResume, "Failed to resume machine", "Machine resumed"},
    {"poweroff", "Power off the machine (U64 only)",
     "Power off the machine. This command only works on Ultimate 64 hardware.",
     endpoints::kMachinePoweroff, "Failed to power off machine", "Machine powered off"},
    {"menu-button", "Simulate pressing the Menu button",
     "Simulate pressing the Menu button.\n"
     "\n"
     "On 1541 Ultimate cartridge: Activates the Menu button\n"
     "On Ultimate 64: Brief press of the Multi Button",
     endpoints::kMachineMenuButton, "Failed to activate menu button", "Menu button activated"},
};

void RunAction(const Action& action) {
  CheckReply(Device().Call(action.row), action.failure);
  Out().Success(action.success);
}

void WriteMem(const cli::Context& ctx) {
  const std::string& address = ctx.Args()[0];
  CheckReply(Device().MachineWriteMem(address, ctx.Args()[1]), "Failed to write memory");
  Out().Success(fmt::format("Wrote data to address ${}", address));
}

void WriteMemFile(const cli::Context& ctx) {
  const std::string& address = ctx.Args()[0];
  const std::string& path = ctx.Args()[1];
  RequireLocalFile(path);
  // What was sent, which is what the machine's memory now holds.
  std::uint64_t size = 0;
  CheckReply(Device().MachineWriteMemFile(address, path, &size),
             "Failed to write memory from file");
  Out().Success("Wrote file to memory", output::Map{{"address", "$" + address},
                                                    {"file", path},
                                                    {"size", static_cast<std::int64_t>(size)}});
}

void ReadMem(const cli::Context& ctx) {
  const std::string& address = ctx.Args()[0];
  const api::Response reply =
      CheckReply(Device().MachineReadMem(address, ctx.GetInt("length")), "Failed to read memory");
  // A successful read is the bare memory, whatever --length asked for.
  const std::string& bytes = reply.RawBody;
  const auto count = static_cast<std::int64_t>(bytes.size());

  if (Out().Mode() == output::OutputMode::kJSON) {
    Out().PrintData(
        output::Map{{"address", "$" + address}, {"data", api::HexLower(bytes)}, {"length", count}});
    return;
  }
  Out().PrintHeader(fmt::format("Memory dump from ${} ({} bytes)", address, count));
  output::WriteStdout("\n");
  output::WriteStdout(api::FormatMemoryDump(bytes, api::ParseDumpStart(address)));
}

void DebugReg(const cli::Context&) {
  const api::Response reply =
      CheckReply(Device().Call(endpoints::kMachineDebugReg), "Failed to read debug register");
  Out().PrintResponse(reply.Errors, reply.Data, "Debug register read");
}

void DebugRegSet(const cli::Context& ctx) {
  const std::string& value = ctx.Args()[0];
  CheckReply(Device().Call(endpoints::kMachineDebugRegSet, {}, {value}),
             "Failed to write debug register");
  Out().Success(fmt::format("Debug register set to ${}", value));
}

}  // namespace

void AddMachineCommands(cli::Command& root) {
  cli::Command& machine = root.AddCommand({
      .use = "machine",
      .summary = "Machine control and memory operations",
      .long_description = kMachineLong,
  });
  for (const Action& action : kActions) {
    machine.AddCommand({
        .use = action.use,
        .summary = action.summary,
        .long_description = action.long_description,
        .run = [&action](const cli::Context&) { RunAction(action); },
    });
  }
  machine.AddCommand({
      .use = "write-mem <address> <data>",
      .summary = "Write data to memory",
      .long_description =
          "Write up to 128 bytes via DMA to specified hex address.\n"
          "\n"
          "Examples:\n"
          "  kelvo machine write-mem 0400 01020304    # Write hex bytes to screen memory\n"
          "  kelvo machine write-mem d020 00          # Change border color to black",
      .args = cli::ExactArgs(2),
      .run = WriteMem,
  });
  machine.AddCommand({
      .use = "write-mem-file <address> <file>",
      .summary = "Write file contents to memory",
      .long_description = "Write binary file contents to specified hex address via DMA.\n"
                          "\n"
                          "Example:\n"
                          "  kelvo machine write-mem-file 0400 screen.bin  # Load screen data",
      .args = cli::ExactArgs(2),
      .arg_completions = {{}, cli::LocalFiles()},
      .run = WriteMemFile,
  });
  machine.AddCommand({
      .use = "read-mem <address> [--length N]",
      .summary = "Read memory via DMA",
      .long_description = "Perform DMA read operation and return binary data.\n"
                          "\n"
                          "The output can be redirected to a file or viewed as hex dump.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo machine read-mem 0400 --length 1000 > screen.bin\n"
                          "  kelvo machine read-mem d020 --length 1",
      .args = cli::ExactArgs(1),
      .flags = {cli::IntFlag("length", 256, "Number of bytes to read")},
      .run = ReadMem,
  });
  machine.AddCommand({
      .use = "debug-reg",
      .summary = "Read debug register $D7FF (U64 only)",
      .long_description = "Read the debug register at $D7FF. This command only works on "
                          "Ultimate 64 hardware.",
      .run = DebugReg,
  });
  machine.AddCommand({
      .use = "debug-reg-set <value>",
      .summary = "Write to debug register $D7FF (U64 only)",
      .long_description =
          "Write a value to the debug register at $D7FF. This command only works on Ultimate "
          "64 hardware.\n"
          "\n"
          "Example:\n"
          "  kelvo machine debug-reg-set FF",
      .args = cli::ExactArgs(1),
      .run = DebugRegSet,
  });
}

}  // namespace kelvo::app
