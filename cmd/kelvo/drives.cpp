// The `drives` group: nine action commands that differ only in texts and request, one
// table and one handler; and `drives list` (drives_list.cpp).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/drives_list.h"
#include "cmd/kelvo/path_note.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/drive_address.h"
#include "internal/cbm/image_dir.h"
#include "internal/platform/file_status.h"
#include "internal/platform/path_rules.h"
#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

constexpr char kDrivesLong[] =
    "Manage floppy drives on the C64 Ultimate.\n"
    "\n"
    "Commands include mounting/unmounting disk images, resetting drives,\n"
    "enabling/disabling drives, loading custom ROMs, and changing drive modes.";

// What the second argument of an action command is.
enum class Second {
  kNone,
  kDevicePath,  // a file on the device, passed on; its base name goes into the data
  kLocalFile,   // a file here, uploaded; "File not found" when it does not exist
  kMode,        // an emulation mode, checked before anything is sent
};

// The request of one action command, given the drive as the device addresses it.
struct RequestArgs {
  std::string_view drive;
  std::string_view second;
  std::string_view image_type;
  std::string_view mount_mode;
};
using DriveRequest = Result<api::Response> (*)(const api::Client&, const RequestArgs&);

struct DriveAction {
  cli::CommandDef def;
  Second second = Second::kNone;
  bool mount_flags = false;  // --type and --mode
  std::string_view failure;
  std::string_view success;        // "{}" stands for the drive as typed
  std::string_view data_key = {};  // key of the second argument in the data; none: no data
  DriveRequest request = nullptr;
};

constexpr std::string_view kValidModes[] = {"1541", "1571", "1581"};
constexpr std::string_view kImageTypes[] = {"d64", "g64", "d71", "g71", "d81"};

// The device takes an uploaded image's type from its file name, which a raw body lacks;
// so the local file's extension stands in for a --type that was not given.
std::string UploadImageType(std::string_view given, std::string_view local_path) {
  if (!given.empty()) return std::string(given);
  const std::string name = platform::BaseName(local_path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string extension = ToLowerAscii(std::string_view(name).substr(dot + 1));
  for (std::string_view type : kImageTypes) {
    if (extension == type) return extension;
  }
  return "";
}

// The device takes the whole upload before it refuses an image of a size no such disk has,
// and then says only "Error detected in file format".
void RequireImageSize(std::string_view failure, const std::string& local, std::string_view type) {
  const std::optional<cbm::ImageKind> kind = cbm::ImageKindOfName(fmt::format("x.{}", type));
  if (!kind) return;  // a G64 or G71 varies in size
  Result<platform::FileInfo> info = platform::FileStatus(local);
  if (!info || info->kind != platform::FileKind::kRegular) return;  // standard input, a pipe
  // Past what the device takes at all, the upload's own refusal says more (and what to use).
  if (info->size > api::kMaxRestUpload) return;
  if (Status size = cbm::CheckImageSize(info->size, *kind); !size) {
    Out().Error(failure, {fmt::format("{}: {}; nothing was sent", local, size.error())});
  }
}

void CheckMode(std::string_view mode) {
  for (std::string_view valid : kValidModes) {
    if (mode == valid) return;
  }
  Out().Error("Invalid mode",
              {fmt::format("Mode '{}' is not valid", mode), "Valid modes: 1541, 1571, 1581"});
}

void RunDriveAction(const DriveAction& action, const cli::Context& ctx) {
  const std::string& drive = ctx.Args()[0];
  const std::string second = ctx.Args().size() > 1 ? ctx.Args()[1] : "";
  std::string image_type;
  std::string mount_mode;
  if (action.mount_flags) {
    image_type = ctx.GetString("type");
    mount_mode = ctx.GetString("mode");
  }
  if (action.second == Second::kLocalFile) {
    RequireLocalFile(second);
    if (action.mount_flags) {
      image_type = UploadImageType(image_type, second);
      // The device would take the whole upload and only then refuse an image of no type.
      if (image_type.empty()) {
        Out().Error(action.failure,
                    {fmt::format("cannot tell the disk image type of '{}'; use --type {}", second,
                                 fmt::join(kImageTypes, "|"))});
      }
      RequireImageSize(action.failure, second, image_type);
    }
  }
  if (action.second == Second::kMode) CheckMode(second);

  api::DriveLookup address = api::DriveAddress(Device(), drive);
  // A failed look-up is reported as the command's failure; CheckReply ends the process.
  if (!address) CheckReply(std::move(address.error()), action.failure);
  Result<api::Response> reply =
      action.request(Device(), {*address, second, image_type, mount_mode});
  // The device's "Cannot open file" names no file.
  if (action.second == Second::kDevicePath && reply && !reply->Errors.empty()) {
    reply->Errors = WithMissingPathNote(std::move(reply->Errors), second);
  }
  CheckReply(std::move(reply), action.failure);

  std::optional<output::Map> data;
  if (!action.data_key.empty()) {
    const std::string value = action.second == Second::kMode ? second : platform::BaseName(second);
    data = output::Map{{"drive", drive}, {std::string(action.data_key), value}};
    if (!mount_mode.empty()) data->emplace("mode", mount_mode);
  }
  Out().Success(fmt::format(fmt::runtime(action.success), drive), data);
}

constexpr std::string_view kMountModes[] = {"readwrite", "readonly", "unlinked"};

std::vector<cli::FlagDef> MountFlags() {
  cli::FlagDef type = cli::StringFlag("type", "", "Image type (d64, g64, d71, g71, d81)");
  type.completion = cli::Choices(kImageTypes);
  cli::FlagDef mode = cli::StringFlag("mode", "", "Mount mode (readwrite, readonly, unlinked)");
  mode.completion = cli::Choices(kMountModes);
  return {type, mode};
}

// What the shell offers for an action's arguments: the bus numbers of the drives, then
// the second argument by its kind.
std::vector<cli::ValueCompletion> ArgCompletions(Second second) {
  cli::ValueCompletion drive = cli::Choices({"8", "9", "10", "11"});
  switch (second) {
    case Second::kLocalFile:
      return {drive, cli::LocalFiles()};
    case Second::kMode:
      return {drive, cli::Choices(kValidModes)};
    case Second::kDevicePath:
      return {drive, DevicePaths()};
    case Second::kNone:
      break;
  }
  return {drive};
}

// In the order they are added to the group.
std::vector<DriveAction> DriveActions() {
  return {
      {.def = {.use = "mount <drive> <image> [--type TYPE] [--mode MODE]",
               .summary = "Mount disk image from C64 Ultimate filesystem",
               .long_description = "Mount a disk image that is already on the C64 Ultimate "
                                   "filesystem.\n"
                                   "\n"
                                   "Drive: 8, 9, 10, 11\n"
                                   "Types: d64, g64, d71, g71, d81\n"
                                   "Modes: readwrite, readonly, unlinked\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives mount 8 /usb0/games.d64 --mode readonly",
               .args = cli::ExactArgs(2)},
       .second = Second::kDevicePath,
       .mount_flags = true,
       .failure = "Failed to mount image",
       .success = "Disk image mounted",
       .data_key = "image",
       .request =
           [](const api::Client& c, const RequestArgs& a) {
             return c.DrivesMount(a.drive, a.second, a.image_type, a.mount_mode);
           }},
      {.def = {.use = "mount-upload <drive> <local-file> [--type TYPE] [--mode MODE]",
               .summary = "Upload and mount disk image",
               .long_description = "Upload a local disk image and mount it to the specified "
                                   "drive.\n"
                                   "\n"
                                   "Drive: 8, 9, 10, 11\n"
                                   "Types: d64, g64, d71, g71, d81\n"
                                   "Modes: readwrite, readonly, unlinked\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives mount-upload 8 game.d64 --mode readonly",
               .args = cli::ExactArgs(2)},
       .second = Second::kLocalFile,
       .mount_flags = true,
       .failure = "Failed to upload and mount image",
       .success = "Disk image uploaded and mounted",
       .data_key = "image",
       .request =
           [](const api::Client& c, const RequestArgs& a) {
             return c.DrivesMountUpload(a.drive, a.second, a.image_type, a.mount_mode);
           }},
      {.def = {.use = "unmount <drive>",
               .summary = "Unmount disk from drive",
               .long_description = "Remove the currently mounted disk image from the specified "
                                   "drive.\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives unmount 8",
               .args = cli::ExactArgs(1)},
       .failure = "Failed to unmount disk",
       .success = "Disk unmounted from drive {}",
       .request = [](const api::Client& c,
                     const RequestArgs& a) { return c.DrivesRemove(a.drive); }},
      {.def = {.use = "reset <drive>",
               .summary = "Reset drive",
               .long_description = "Reset the specified drive.\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives reset 8",
               .args = cli::ExactArgs(1)},
       .failure = "Failed to reset drive",
       .success = "Drive {} reset",
       .request = [](const api::Client& c,
                     const RequestArgs& a) { return c.DrivesReset(a.drive); }},
      {.def = {.use = "on <drive>",
               .summary = "Enable drive",
               .long_description = "Enable the specified drive.\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives on 8",
               .args = cli::ExactArgs(1)},
       .failure = "Failed to enable drive",
       .success = "Drive {} enabled",
       .request = [](const api::Client& c, const RequestArgs& a) { return c.DrivesOn(a.drive); }},
      {.def = {.use = "off <drive>",
               .summary = "Disable drive",
               .long_description = "Disable the specified drive.\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives off 8",
               .args = cli::ExactArgs(1)},
       .failure = "Failed to disable drive",
       .success = "Drive {} disabled",
       .request = [](const api::Client& c, const RequestArgs& a) { return c.DrivesOff(a.drive); }},
      {.def = {.use = "load-rom <drive> <file>",
               .summary = "Load custom ROM from C64 Ultimate filesystem",
               .long_description = "Load a custom drive ROM (16K/32K) temporarily from the "
                                   "C64 Ultimate filesystem.\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives load-rom 8 /usb0/speeddos.rom",
               .args = cli::ExactArgs(2)},
       .second = Second::kDevicePath,
       .failure = "Failed to load ROM",
       .success = "Custom ROM loaded",
       .data_key = "rom",
       .request = [](const api::Client& c,
                     const RequestArgs& a) { return c.DrivesLoadROM(a.drive, a.second); }},
      {.def = {.use = "load-rom-upload <drive> <local-file>",
               .summary = "Upload and load custom ROM",
               .long_description = "Upload a local custom drive ROM (16K/32K) and load it "
                                   "temporarily.\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives load-rom-upload 8 speeddos.rom",
               .args = cli::ExactArgs(2)},
       .second = Second::kLocalFile,
       .failure = "Failed to upload and load ROM",
       .success = "Custom ROM uploaded and loaded",
       .data_key = "rom",
       .request = [](const api::Client& c,
                     const RequestArgs& a) { return c.DrivesLoadROMUpload(a.drive, a.second); }},
      {.def = {.use = "set-mode <drive> <mode>",
               .summary = "Set drive emulation mode",
               .long_description = "Change the drive emulation mode.\n"
                                   "\n"
                                   "Modes: 1541, 1571, 1581\n"
                                   "\n"
                                   "Example:\n"
                                   "  kelvo drives set-mode 8 1541",
               .args = cli::ExactArgs(2)},
       .second = Second::kMode,
       .failure = "Failed to set drive mode",
       .success = "Drive mode changed",
       .data_key = "mode",
       .request = [](const api::Client& c,
                     const RequestArgs& a) { return c.DrivesSetMode(a.drive, a.second); }},
  };
}

}  // namespace

void AddDrivesCommands(cli::Command& root) {
  cli::Command& drives = root.AddCommand({
      .use = "drives",
      .summary = "Floppy drive operations",
      .long_description = kDrivesLong,
  });
  AddDrivesListCommand(drives);
  for (DriveAction& action : DriveActions()) {
    cli::CommandDef def = std::move(action.def);
    if (action.mount_flags) def.flags = MountFlags();
    def.arg_completions = ArgCompletions(action.second);
    def.run = [action](const cli::Context& ctx) { RunDriveAction(action, ctx); };
    drives.AddCommand(std::move(def));
  }
}

}  // namespace kelvo::app
