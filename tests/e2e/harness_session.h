#pragma once

// A simulator (on loopback, or inside a slow link's namespace) and a sandbox aimed at it,
// for the end-to-end harness of the transferring commands.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"
#include "tests/support/slow_link.h"

namespace kelvo::testing {

class HarnessSession {
 public:
  explicit HarnessSession(std::vector<std::string> sim_args = {},
                          const SlowLink* link = nullptr) {
    std::vector<std::string> launcher;
    host = "127.0.0.1";
    // A storage folder of the test's, so that it can be looked at after the simulator stops.
    sim_args.insert(sim_args.end(), {"--root", storage_.Join("device")});
    if (link != nullptr) {
      launcher = link->Launcher();
      host = link->inner_address();
      sim_args.insert(sim_args.end(), {"--listen", host});
    }
    sim = std::make_unique<SimProcess>(KELVO_SIM_BINARY, sim_args, launcher);
  }

  // The environment that aims kelvo at the simulator.
  std::map<std::string, std::string> Env() const {
    return {{"KELVO_HOST", host},
            {"KELVO_PORT", std::to_string(sim->http_port())},
            {"KELVO_FTP_PORT", std::to_string(sim->ftp_port())}};
  }

  // Runs kelvo with `args` and its output where `way` says (the file's content lands in
  // `out` for Way::kFile).
  RunResult Run(std::vector<std::string> args, Way way, RunOptions options = {}) const {
    for (const auto& [name, value] : Env()) options.env.try_emplace(name, value);
    Aim(way, sandbox.work().path(), args, options);
    RunResult result = sandbox.Run(args, options);
    if (way == Way::kFile) {
      result.out = sandbox.work().ReadFile(kStdoutFile);
      std::filesystem::remove(sandbox.work().Join(kStdoutFile));
    }
    return result;
  }

  std::filesystem::path Storage() const { return sim->storage(); }
  // The files of the device's drives (USB0 and SD), by path from the storage folder.
  std::map<std::string, std::string> DeviceFiles() const {
    std::map<std::string, std::string> files;
    for (const char* drive : {"USB0", "SD"}) {
      for (auto& [path, content] : Tree(Storage() / drive)) {
        files[std::string(drive) + "/" + path] = content;
      }
    }
    return files;
  }
  void PutDeviceFile(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = Storage() / relative;
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file, content);
  }

  // Declared first: the folder outlives the simulator that serves it.
 private:
  TempDir storage_;

 public:
  std::string host;
  std::unique_ptr<SimProcess> sim;
  Sandbox sandbox;
};

}  // namespace kelvo::testing
