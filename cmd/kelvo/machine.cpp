/*
 * Registers the machine command group and its handlers. Six parameterless actions come from the
 * kActions table, and each is wired to one shared handler that calls its endpoint and reports
 * success. The memory and debug-register commands parse and range-check their arguments locally,
 * so bad input ends the run before any request goes out. Requests go through Device(), and
 * CheckReply attaches each command's failure message. Memory read back goes to a file, standard
 * output, a JSON document or a hex dump, depending on the flags. The type and screen subcommands
 * are registered last by their own functions.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/client.h"
#include "internal/api/download_target.h"
#include "internal/api/endpoints.h"
#include "internal/api/machine_args.h"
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
  // Copied per command at registration, so the table itself never gains a run handler.
  cli::CommandDef def;  // use, summary and long description; the handler is filled in here
  const api::Endpoint& row;
  const char* failure;
  const char* success;
};

// Table order is the order in which the actions are registered under machine.
const Action kActions[] = {
    {{.use = "reset",
      .summary = "Reset the machine",
      .long_description = "Send a reset signal to the machine without changing configuration."},
     endpoints::kMachineReset,
     "Failed to reset machine",
     "Machine reset successfully"},
    {{.use = "reboot",
      .summary = "Reboot the machine",
      .long_description = "Restart the machine with cartridge reinitialization."},
     endpoints::kMachineReboot,
     "Failed to reboot machine",
     "Machine rebooted successfully"},
    {{.use = "pause",
      .summary = "Pause the machine",
      .long_description = "Pause the machine by pulling the DMA line low."},
     endpoints::kMachinePause,
     "Failed to pause machine",
     "Machine paused"},
    {{.use = "resume",
      .summary = "Resume the machine",
      .long_description = "Resume the machine from paused state."},
     endpoints::kMachineResume,
     "Failed to resume machine",
     "Machine resumed"},
    {{.use = "poweroff",
      .summary = "Power off the machine (U64 only)",
      .long_description =
          "Power off the machine. This command only works on Ultimate 64 hardware."},
     endpoints::kMachinePoweroff,
     "Failed to power off machine",
     "Machine powered off"},
    {{.use = "menu-button",
      .summary = "Simulate pressing the Menu button",
      .long_description = "Simulate pressing the Menu button.\n"
                          "\n"
                          "On 1541 Ultimate cartridge: Activates the Menu button\n"
                          "On Ultimate 64: Brief press of the Multi Button"},
     endpoints::kMachineMenuButton,
     "Failed to activate menu button",
     "Menu button activated"},
};

void RunMachineAction(const Action& action) {
  // The reply's content is not needed; only getting past CheckReply matters before success is
  // reported.
  CheckReply(Device().Call(action.row), action.failure);
  Out().Success(action.success);
}

// The address argument checked, as it is sent; a bad one ends the process before the
// device is contacted.
std::uint16_t AddressArg(const cli::Context& ctx) {
  Result<std::uint16_t> address = api::ParseAddress(ctx.Args()[0]);
  // The dereference below relies on Out().Error not returning, so it is reached only with a parsed
  // address.
  if (!address) Out().Error("Invalid address", {address.error()});
  return *address;
}

void RequireRange(std::uint16_t address, std::uint64_t count) {
  if (Status fits = api::CheckMemoryRange(address, count); !fits) {
    Out().Error("Invalid address range", {fits.error()});
  }
}

void WriteMem(const cli::Context& ctx) {
  const std::uint16_t address = AddressArg(ctx);
  Result<std::string> data = api::ParseHexData(ctx.Args()[1]);
  if (!data) Out().Error("Invalid data", {data.error()});
  // The range uses half the parsed text's length, two hex digits per byte: "01020304" is 8
  // characters, so 4 bytes from the address are checked.
  RequireRange(address, data->size() / 2);
  const std::string hex = api::AddressHex(address);
  CheckReply(Device().MachineWriteMem(hex, *data), "Failed to write memory");
  Out().Success(fmt::format("Wrote data to address ${}", hex));
}

void WriteMemFile(const cli::Context& ctx) {
  const std::uint16_t address = AddressArg(ctx);
  const std::string& path = ctx.Args()[1];
  const Result<platform::FileInfo> before = RequireLocalFile(path);
  // Only a regular file's size can be checked before sending; another kind of file, or a failed
  // lookup, skips this local range check.
  if (before && before->kind == platform::FileKind::kRegular) RequireRange(address, before->size);
  const std::string hex = api::AddressHex(address);
  // What was sent, which is what the machine's memory now holds.
  std::uint64_t size = 0;
  // The call fills size with the number of bytes it sent, which the success document reports.
  CheckReply(Device().MachineWriteMemFile(hex, path, &size), "Failed to write memory from file");
  Out().Success("Wrote file to memory", output::Map{{"address", "$" + hex},
                                                    {"file", path},
                                                    {"size", static_cast<std::int64_t>(size)}});
}

// Saves the bytes read as they are: "-" is standard output, anything else a file replaced
// only once all of it is written.
void SaveMemory(const std::string& target, std::string_view bytes, const std::string& hex) {
  if (target == "-") {
    output::WriteStdout(bytes);
    return;
  }
  Result<api::DownloadTarget> file = api::DownloadTarget::Open(target);
  // A failed open turns into the status, and Write and Finish each run only while every earlier
  // step succeeded, so any failure gives one "Failed to save memory" error.
  Status saved = file ? file->Write(bytes) : Status(tl::unexpected(file.error()));
  if (saved) saved = file->Finish();
  if (!saved) Out().Error("Failed to save memory", {saved.error()});
  // The count reported is the bytes actually read, which can differ from --length.
  Out().Success(fmt::format("Saved {} bytes from ${} to {}", bytes.size(), hex, target));
}

void ReadMem(const cli::Context& ctx) {
  const std::uint16_t address = AddressArg(ctx);
  const std::int64_t length = ctx.GetInt("length");
  // Zero and negative lengths are rejected before the range check: --length 0 reports "--length 0
  // is not 1 or more".
  if (length < 1)
    Out().Error("Invalid length", {fmt::format("--length {} is not 1 or more", length)});
  // The cast cannot wrap, because length is at least 1 here.
  RequireRange(address, static_cast<std::uint64_t>(length));
  const std::string hex = api::AddressHex(address);
  const api::Response reply =
      CheckReply(Device().MachineReadMem(hex, length), "Failed to read memory");
  // A successful read is the bare memory, whatever --length asked for.
  const std::string& bytes = reply.RawBody;
  const auto count = static_cast<std::int64_t>(bytes.size());

  // --output takes precedence over both --json and the hex dump.
  if (const std::string target = ctx.GetString("output"); !target.empty()) {
    SaveMemory(target, bytes, hex);
    return;
  }
  if (Out().IsJSON()) {
    Out().PrintData(
        output::Map{{"address", "$" + hex}, {"data", api::HexLower(bytes)}, {"length", count}});
    return;
  }
  Out().PrintHeader(fmt::format("Memory dump from ${} ({} bytes)", hex, count));
  // The dump is labelled from the requested address onward.
  output::WriteStdout(api::FormatMemoryDump(bytes, address));
}

void DebugReg(const cli::Context&) {
  const api::Response reply =
      CheckReply(Device().Call(endpoints::kMachineDebugReg), "Failed to read debug register");
  Out().PrintResponse(reply.Errors, reply.Data, "Debug register read");
}

void DebugRegSet(const cli::Context& ctx) {
  Result<std::uint8_t> byte = api::ParseHexByte(ctx.Args()[0]);
  if (!byte) Out().Error("Invalid value", {byte.error()});
  // The byte is sent as two uppercase hex digits, so a parsed 255 becomes "FF", which the success
  // line echoes as $FF.
  const std::string value = fmt::format("{:02X}", *byte);
  CheckReply(Device().Call(endpoints::kMachineDebugRegSet, {}, {value}),
             "Failed to write debug register");
  Out().Success(fmt::format("Debug register set to ${}", value));
}

// -o is the short form, and shell completion offers local files.
cli::FlagDef OutputFlag() {
  cli::FlagDef flag =
      cli::StringFlag("output", "", "Save the raw bytes to FILE (- for standard output)");
  flag.shorthand = 'o';
  flag.completion = cli::LocalFiles();
  return flag;
}

}  // namespace

void AddMachineCommands(cli::Command& root) {
  cli::Command& machine = root.AddCommand({
      .use = "machine",
      .summary = "Machine control and memory operations",
      .long_description = kMachineLong,
  });
  for (const Action& action : kActions) {
    cli::CommandDef def = action.def;
    // The lambda holds a reference to an element of the static table, which outlives every
    // command, so the reference stays valid whenever the handler runs.
    def.run = [&action](const cli::Context&) { RunMachineAction(action); };
    machine.AddCommand(std::move(def));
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
                          "The memory is shown as a hex dump, or saved as raw bytes with\n"
                          "--output (\"-\" for standard output).\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo machine read-mem 0400 --length 1000 --output screen.bin\n"
                          "  kelvo machine read-mem d020 --length 1",
      .args = cli::ExactArgs(1),
      .flags = {cli::IntFlag("length", 256, "Number of bytes to read"), OutputFlag()},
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
  // Added after the machine's own commands, so these subcommands join the group last.
  AddMachineTypeCommand(machine);
  AddMachineScreenCommands(machine);
}

}  // namespace kelvo::app
