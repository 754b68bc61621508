#pragma once

// Everything the simulated device holds: its storage, the machine, the drives, the data
// streams and its network settings. The REST service works on one Device; requests are
// carried out one at a time under `mutex`.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "internal/sim/drive_state.h"
#include "internal/sim/firmware.h"
#include "internal/sim/hardware.h"
#include "internal/sim/identity.h"
#include "internal/sim/machine_state.h"
#include "internal/sim/settings.h"
#include "internal/sim/storage.h"

namespace kelvo::sim {

// The data streams of an Ultimate 64: video, audio and debug, each sent to one address.
struct DataStream {
  const char* name;
  int default_port;
  bool active = false;
  std::string destination;  // "host:port" while active
};

struct DeviceOptions {
  std::string password = {};  // the network password; empty: none
  std::string hostname = "kelvo-sim";
  std::string unique_id = kSimUniqueId;  // empty: the device's setting left empty
  Firmware firmware = {};
  Hardware hardware = {};
  // The settings' categories and items; null for the built-in table.
  std::shared_ptr<const SettingsTable> settings_table = nullptr;
  // The C64's ROMs when the user gave them; null: memory reads see RAM and I/O only.
  std::shared_ptr<const RomImages> roms = nullptr;
  // The time as the machine's keyboard sees it (typed keys play in real time); null for the
  // steady clock. Tests move it on by hand.
  std::function<InputClock::time_point()> clock = nullptr;
};

class Device {
 public:
  Device(Storage storage, DeviceOptions options);

  InputClock::time_point Now() const { return options.clock ? options.clock() : InputClock::now(); }

  // The name of the next raw upload: "temp0001", "temp0002", ...
  std::string NextTempName();

  // Writes the settings' flash copy to the storage folder.
  Status SaveSettings();
  // To be called after the settings change: a new network password applies to the next
  // request, as on the device.
  void SettingsChanged();

  Storage storage;
  DeviceOptions options;
  MachineState machine;
  DriveState drives;
  Settings settings;
  std::array<DataStream, 3> streams = {DataStream{"video", 11000, false, ""},
                                       DataStream{"audio", 11001, false, ""},
                                       DataStream{"debug", 11002, false, ""}};
  std::mutex mutex;

 private:
  int temp_files_ = 0;
};

}  // namespace kelvo::sim
