#include "internal/sim/device.h"

#include <fmt/format.h>

namespace kelvo::sim {

Device::Device(Storage storage, DeviceOptions options)
    : storage(std::move(storage)), options(std::move(options)) {
  drives.floppy(DriveName::kB).present = this->options.hardware.drive_b;
}

std::string Device::NextTempName() { return fmt::format("temp{:04X}", ++temp_files_); }

}  // namespace kelvo::sim
