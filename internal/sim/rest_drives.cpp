// The drives: the list, mounting (from storage or an upload), ejecting, reset, power, drive
// ROMs and the drive mode.

#include <filesystem>

#include <fmt/format.h>

#include "internal/sim/device_files.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/runner_files.h"
#include "internal/sim/text.h"

namespace kelvo::sim::rest {
namespace {

constexpr std::string_view kImageTypes[] = {"d64", "g64", "d71", "g71", "d81"};
constexpr std::string_view kMountModes[] = {"readwrite", "readonly", "unlinked"};
constexpr std::string_view kDriveModes[] = {"1541", "1571", "1581"};

template <std::size_t N>
bool OneOf(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

DeviceResult<DriveName> AddressedDrive(const RestCall& call) {
  const DriveName name = ParseDriveName(call.addressed);
  if (name == DriveName::kNone)
    return Refuse(400, fmt::format("Invalid Drive '{}'", call.addressed));
  return name;
}

// Drives that hold disks and ROMs: `a` and `b`. The IEC drive takes those commands and
// does nothing with them: nothing, then, for `softiec`.
DeviceResult<FloppyDrive*> AddressedFloppy(Device& device, const RestCall& call) {
  DeviceResult<DriveName> name = AddressedDrive(call);
  if (!name) return tl::unexpected(name.error());
  if (*name == DriveName::kSoftIec) return nullptr;
  FloppyDrive& drive = device.drives.floppy(*name);
  if (!drive.present) return Refuse(503, "SubSystem does not exist");
  return &drive;
}

// The drive takes on `mode` (1541, 1571, 1581): hardware with 1541 drives only refuses the
// others, and a mode whose ROM was refused stays out of reach.
DeviceStatus SwitchMode(const Device& device, FloppyDrive& drive, const std::string& mode) {
  if (mode == drive.type) return {};
  if (mode != "1541" && !device.options.hardware.multi_mode_drives) {
    return Refuse(405, "This hardware only supports 1541");
  }
  if (drive.invalid_roms.contains(mode)) return subsys::ROMInvalid();
  drive.type = mode;
  return {};
}

// Where the device keeps an upload: raw bodies under a counter name, parts under their own.
std::string UploadPath(Device& device, const Upload& upload) {
  const bool new_layout = device.options.firmware.AtLeast315();
  const std::string name = upload.file_name.empty() ? device.NextTempName() : upload.file_name;
  return (new_layout ? "/Temp/cache/upload/" : "/Temp/") + name;
}

// What the device's mount reply reports besides the errors: the drive's subsystem, the
// drive type the image wants, the subsystem command and the file.
nlohmann::ordered_json MountData(DriveName drive, std::string_view type, std::string_view mode,
                                 const std::string& file, bool gcr_supported) {
  const int subsys = drive == DriveName::kA ? 2 : drive == DriveName::kB ? 3 : 7;
  const bool gcr = type.front() == 'g';
  int ftype = type == "d81" ? 1581 : type.substr(1) == "71" ? 1571 : 1541;
  if (gcr && !gcr_supported) ftype = -1;
  int command = gcr ? 5424 : 5408;
  if (mode == "readonly") command += 32768;
  if (mode == "unlinked") command += 16384;
  nlohmann::ordered_json data;
  data["Subsys"] = subsys;
  data["Ftype"] = ftype;
  data["command"] = command;
  data["file"] = file;
  return data;
}

}  // namespace

RestReply DrivesList(Device& device, const RestCall&) {
  return JSONReply(200, {{"drives", device.drives.ToJSON()}});
}

RestReply DriveMount(Device& device, const RestCall& call) {
  DeviceResult<DriveName> name = AddressedDrive(call);
  if (!name) return ErrorReply(name.error());
  // The image type is `type`, or what follows the last '.' of the file's name.
  const std::string file =
      call.upload != nullptr ? UploadPath(device, *call.upload) : std::string(*call.Param("image"));
  const std::string type(call.Param("type").value_or(Extension(FileName(file)).substr(0, 3)));
  const std::string lower_type = ToLowerAscii(type);
  if (!OneOf(kImageTypes, lower_type))
    return ErrorReply({400, fmt::format("Invalid Type '{}'", type)});
  std::string mode = ToLowerAscii(call.Param("mode").value_or("readwrite"));
  if (!OneOf(kMountModes, mode)) mode = "readwrite";
  const bool gcr_supported = device.options.firmware.MountsGcrImages();
  nlohmann::ordered_json data = MountData(*name, lower_type, mode, file, gcr_supported);
  if (*name == DriveName::kSoftIec) return JSONReply(200, std::move(data));
  FloppyDrive& drive = device.drives.floppy(*name);
  if (!drive.present) return ErrorReply({503, "SubSystem does not exist"}, std::move(data));
  if (lower_type.front() == 'g' && !gcr_supported) {
    return ErrorReply({500, "Illegal mount mode / drive type"}, std::move(data));
  }

  std::string bytes;
  if (call.upload != nullptr) {
    bytes = call.upload->bytes;
  } else {
    Result<std::string> read = ReadDeviceFile(device.storage, file);
    if (!read) return ErrorReply(subsys::CannotOpenFile().value(), std::move(data));
    bytes = std::move(*read);
  }
  if (drive.unsaved_changes) {
    return ErrorReply({403, "Disk has been modified, save first"}, std::move(data));
  }
  if (DeviceStatus fits = CheckDiskImage(lower_type, BytesOf(bytes)); !fits) {
    return ErrorReply(fits.error(), std::move(data));
  }
  if (DeviceStatus switched = SwitchMode(device, drive, std::to_string(data["Ftype"].get<int>()));
      !switched) {
    return ErrorReply(switched.error(), std::move(data));
  }
  // A REST mount shows the file as given, with no separate folder.
  drive.image_file = file;
  drive.image_path.clear();
  drive.image_type = lower_type;
  drive.mode = mode;
  drive.image_bytes = std::move(bytes);
  return JSONReply(200, std::move(data));
}

RestReply DriveRemove(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  if (*drive != nullptr) {
    if ((*drive)->unsaved_changes) return ErrorReply({403, "Disk has been modified, save first"});
    (*drive)->Eject();
  }
  return JSONReply(200);
}

RestReply DriveReset(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  return JSONReply(200);
}

RestReply DriveOn(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  if (*drive != nullptr) (*drive)->enabled = true;
  return JSONReply(200);
}

RestReply DriveOff(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  if (*drive != nullptr) (*drive)->enabled = false;
  return JSONReply(200);
}

RestReply DriveLoadROM(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  if (*drive == nullptr) return JSONReply(200);
  std::string name;
  std::string rom;
  if (call.upload != nullptr) {
    name = UploadPath(device, *call.upload);
    rom = call.upload->bytes;
  } else {
    Result<std::string> read = ReadDeviceFile(device.storage, *call.Param("file"));
    if (!read) return ErrorReply(subsys::CannotOpenFile().value());
    name = *call.Param("file");
    rom = std::move(*read);
  }
  // The drive reads at most 32 KiB: a 16 KiB ROM is mirrored, a longer file is cut. Any
  // other size is still loaded, and refused.
  constexpr std::size_t kROMSize = 32768;
  const bool valid = rom.size() == kROMSize / 2 || rom.size() >= kROMSize;
  (*drive)->roms[(*drive)->type] = std::string(FileName(name));
  if (!valid) {
    (*drive)->invalid_roms.insert((*drive)->type);
    return ErrorReply(subsys::ROMInvalid().value());
  }
  (*drive)->invalid_roms.erase((*drive)->type);
  return JSONReply(200);
}

RestReply DriveSetMode(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  const std::string mode(*call.Param("mode"));
  if (!OneOf(kDriveModes, mode))
    return ErrorReply({400, fmt::format("Invalid Drive Type '{}'", mode)});
  if (*drive != nullptr) {
    if (DeviceStatus switched = SwitchMode(device, **drive, mode); !switched) {
      return ErrorReply(switched.error(), {{"mode", mode}});
    }
  }
  return JSONReply(200, {{"mode", mode}});
}

RestReply DriveUnlink(Device& device, const RestCall& call) {
  DeviceResult<FloppyDrive*> drive = AddressedFloppy(device, call);
  if (!drive) return ErrorReply(drive.error());
  // The disk stays in; writes no longer reach its file.
  if (*drive != nullptr && !(*drive)->image_file.empty()) (*drive)->mode = "unlinked";
  return JSONReply(200);
}

}  // namespace kelvo::sim::rest
