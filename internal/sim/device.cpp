#include "internal/sim/device.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace kelvo::sim {

namespace {

// Where the simulator keeps the device's flash copy of its settings.
constexpr std::string_view kSettingsFile = "/Flash/config/settings.json";

// The saved settings, if any were saved.
std::optional<std::string> ReadSavedSettings(const Storage& storage) {
  Result<std::filesystem::path> host = storage.Resolve(kSettingsFile);
  if (!host) return std::nullopt;
  Result<StorageFile> file = storage.OpenFile(*host);
  if (!file) return std::nullopt;
  auto text = file->fd.ReadAll();
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The settings table of `options`: the one given, else the built-in one as the release has
// it (items a later release added left out).
std::shared_ptr<const SettingsTable> TableFor(const DeviceOptions& options) {
  if (options.settings_table || options.firmware.HasTrackTwist()) return options.settings_table;
  auto table = std::make_shared<SettingsTable>();
  for (const CategoryDef& category : SettingCategories()) {
    std::vector<SettingDef> items;
    for (const SettingDef& item : category.items) {
      if (item.name != "Track Twist") items.push_back(item);
    }
    table->AddCategory(std::string(category.name), std::string(category.alt_name),
                       std::move(items));
  }
  return table;
}

}  // namespace

Device::Device(Storage storage, DeviceOptions options)
    : storage(std::move(storage)),
      options(std::move(options)),
      settings(this->options.hostname, TableFor(this->options)) {
  machine.roms = this->options.roms;
  drives.floppy(DriveName::kB).present = this->options.hardware.drive_b;
  if (std::optional<std::string> saved = ReadSavedSettings(this->storage)) {
    // A damaged file leaves the factory values, as a device with a blank flash page.
    (void)settings.RestoreFlash(*saved);
  }
  // A password given to the simulator wins over the saved one, for this run only.
  if (!this->options.password.empty()) settings.SetPassword(this->options.password);
  SettingsChanged();
}

Status Device::SaveSettings() {
  for (std::string_view folder : {"/Flash", "/Flash/config"}) {
    Result<std::filesystem::path> host = storage.Resolve(folder);
    if (!host) return tl::unexpected(host.error());
    if (!storage.Stat(folder)) {
      if (Status made = storage.MakeFolder(*host); !made) return made;
    }
  }
  Result<std::filesystem::path> host = storage.Resolve(kSettingsFile);
  if (!host) return tl::unexpected(host.error());
  Result<StorageUpload> upload = storage.BeginUpload(*host);
  if (!upload) return tl::unexpected(upload.error());
  if (Status written = upload->Write(settings.FlashText()); !written) return written;
  return upload->Commit();
}

void Device::SettingsChanged() { options.password = settings.Password(); }

std::string Device::NextTempName() { return fmt::format("temp{:04X}", ++temp_files_); }

}  // namespace kelvo::sim
