// The runners: SID and MOD players, PRG loader and runner, cartridge starter. Each takes a
// file from the device's storage (PUT `file`) or the uploaded body (POST), checks it as the
// device does and changes the machine.

#include <fmt/format.h>

#include "internal/sim/device_files.h"
#include "internal/sim/numbers.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/runner_files.h"

namespace kelvo::sim::rest {
namespace {

// The runner's file: the upload, or the bytes of `file` with the error text of the
// device's file system.
Result<std::string> RunnerFile(Device& device, const RestCall& call) {
  if (call.upload != nullptr) return call.upload->bytes;
  return ReadDeviceFile(device.storage, *call.Param("file"));
}

// What the machine shows it is doing: the file's name, or "upload" for a raw body.
std::string Source(const RestCall& call) {
  if (call.upload != nullptr)
    return call.upload->file_name.empty() ? "upload" : call.upload->file_name;
  return std::string(*call.Param("file"));
}

}  // namespace

RestReply SidPlay(Device& device, const RestCall& call) {
  Result<std::string> file = RunnerFile(device, call);
  if (!file) return ErrorReply(subsys::CannotOpenFile().value());
  const std::int64_t songnr = ParseAutoBase(call.Param("songnr").value_or("0"));
  DeviceResult<SIDTune> tune = CheckSID(BytesOf(*file), songnr);
  if (!tune) return ErrorReply(tune.error());
  device.machine.Reset();
  device.machine.Write(tune->load_address, tune->data);
  device.machine.started = fmt::format("SID {} song {}", Source(call), tune->song);
  device.machine.at_ready_prompt = false;
  return JSONReply(200);
}

RestReply ModPlay(Device& device, const RestCall& call) {
  // Asked before the file is looked at.
  if (!device.options.hardware.sampler) return ErrorReply({501, "Sampler module not available"});
  Result<std::string> file = RunnerFile(device, call);
  if (!file) return ErrorReply({404, file.error()});
  device.machine.started = fmt::format("MOD {}", Source(call));
  device.machine.at_ready_prompt = false;
  return JSONReply(200);
}

RestReply LoadProgram(Device& device, const RestCall& call) {
  Result<std::string> file = RunnerFile(device, call);
  if (!file) return ErrorReply(subsys::CannotOpenFile().value());
  const Program program = CheckProgram(BytesOf(*file));
  // The machine is reset first, so that the program meets a freshly started system.
  device.machine.Reset();
  device.machine.Write(program.load_address, program.data);
  const bool run = call.command == "run_prg";
  device.machine.started = fmt::format("{} {}", run ? "running" : "loaded", Source(call));
  // A loaded program leaves the machine at READY; a started one takes over.
  device.machine.at_ready_prompt = !run;
  return JSONReply(200);
}

RestReply RunCartridge(Device& device, const RestCall& call) {
  Result<std::string> file = RunnerFile(device, call);
  if (!file) return ErrorReply(subsys::CannotOpenFile().value());
  DeviceResult<Cartridge> cartridge = CheckCartridge(BytesOf(*file));
  if (!cartridge) return ErrorReply(cartridge.error());
  device.machine.PowerCycle();
  device.machine.started = fmt::format("cartridge {}", cartridge->name);
  device.machine.at_ready_prompt = false;
  return JSONReply(200);
}

}  // namespace kelvo::sim::rest
