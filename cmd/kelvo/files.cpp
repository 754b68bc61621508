/*
 * Registers the `files` command group, whose commands ask the device client for file information
 * or for a new disk image and report the outcome through Out(). `info` prints the device's data
 * unchanged in JSON mode; in text mode it prints one block per file entry holding its size and
 * type. create-d64, create-d71 and create-d81 are built in a loop from the kDiskImages rows. Each
 * row supplies the command text, where the track count comes from and a lambda that sends the
 * request. All three share CreateImage, which is bound to its row by reference. create-dnp has its
 * own handler because its track count is required and capped at 255.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/reply_fields.h"
#include "cmd/kelvo/root.h"
#include "internal/api/client.h"
#include "internal/output/stream.h"

namespace kelvo::app {
namespace {

// Shown as the long help of the `files` group itself, not of any subcommand.
constexpr char kFilesLong[] =
    "File manipulation on the C64 Ultimate filesystem.\n"
    "\n"
    "Commands include getting file info and creating disk images (D64, D71, D81, DNP).";

// ---- files info ----

// One file: its name as a header, then what the device told of it.
void PrintFileEntry(std::string_view name, const output::Map& properties) {
  // Entries are printed one after another, so each one's header separates it from the previous
  // entry.
  Out().PrintHeader(name);
  // A size that is missing, or that IntegerText cannot render, leaves out the Size line instead of
  // printing something partial.
  if (auto size = properties.find("size"); size != properties.end()) {
    if (std::optional<std::string> bytes = IntegerText(size->second)) {
      Out().PrintKeyValue("Size", *bytes + " bytes");
    }
  }
  // NonEmptyText returns null both when the key is absent and when its text is empty, so either
  // case drops the Type line.
  if (const std::string* type = NonEmptyText(properties, "extension")) {
    Out().PrintKeyValue("Type", *type);
  }
  Out().PrintBlankLine();
}

void Info(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  // CheckReply applies the given failure message when the request fails; the rest of this function
  // reads only the returned response.
  const api::Response reply = CheckReply(Device().FilesInfo(path), "Failed to get file info");
  // JSON mode hands over the device's data untouched, so an empty match yields whatever the device
  // sent rather than the "No files found" notice.
  if (Out().IsJSON()) {
    Out().PrintData(reply.Data);
    return;
  }

  // A wildcard path can match several files, so entries are collected first and an empty result is
  // reported once instead of printing a bare header.
  const std::vector<FileEntry> entries = FileEntries(reply);
  if (entries.empty()) {
    Out().Info("No files found");
    return;
  }
  Out().PrintHeader(fmt::format("File Information: {}", path));
  // properties is a pointer into the entry data, dereferenced here for each entry.
  for (const FileEntry& entry : entries) PrintFileEntry(entry.name, *entry.properties);
}

// ---- disk images ----

using CreateRequest = std::function<Result<api::Response>(
    const api::Client&, std::string_view path, std::int64_t tracks, std::string_view name)>;

// create-d64, create-d71 and create-d81: one handler, told apart by this row.
struct DiskImage {
  cli::CommandDef def;            // use, summary and long description; the rest is filled in here
  bool tracks_flag = false;       // --tracks chooses the count
  std::int64_t fixed_tracks = 0;  // the count of a kind without --tracks
  // Every row's lambda has the same signature; the D71 and D81 lambdas ignore the track count
  // because their client calls take only path and name.
  CreateRequest send;
  // Passed to CheckReply as the message used when the request fails.
  const char* failure;
  // Passed to Out().Success together with the data built by ImageData.
  const char* success;
};

// D64 takes its count from --tracks (default 35). D71 and D81 leave tracks_flag false and carry
// fixed_tracks of 70 and 160. Those counts are never sent; they appear only in the reported data.
const DiskImage kDiskImages[] = {
    {.def = {.use = "create-d64 <path> [--tracks N] [--name NAME]",
             .summary = "Create D64 disk image",
             .long_description =
                 "Create a new D64 disk image on the C64 Ultimate filesystem.\n"
                 "\n"
                 "Tracks: 35 (standard) or 40 (extended)\n"
                 "\n"
                 "Example:\n"
                 "  kelvo files create-d64 /usb0/newdisk.d64 --tracks 35 --name \"MY DISK\""},
     .tracks_flag = true,
     .send = [](const api::Client& client, std::string_view path, std::int64_t tracks,
                std::string_view name) { return client.FilesCreateD64(path, tracks, name); },
     .failure = "Failed to create D64 image",
     .success = "D64 image created"},
    {.def = {.use = "create-d71 <path> [--name NAME]",
             .summary = "Create D71 disk image",
             .long_description =
                 "Create a new D71 disk image (70 tracks) on the C64 Ultimate filesystem.\n"
                 "\n"
                 "Example:\n"
                 "  kelvo files create-d71 /usb0/newdisk.d71 --name \"MY DISK\""},
     .fixed_tracks = 70,
     .send = [](const api::Client& client, std::string_view path, std::int64_t,
                std::string_view name) { return client.FilesCreateD71(path, name); },
     .failure = "Failed to create D71 image",
     .success = "D71 image created"},
    {.def = {.use = "create-d81 <path> [--name NAME]",
             .summary = "Create D81 disk image",
             .long_description =
                 "Create a new D81 disk image (160 tracks) on the C64 Ultimate filesystem.\n"
                 "\n"
                 "Example:\n"
                 "  kelvo files create-d81 /usb0/newdisk.d81 --name \"MY DISK\""},
     .fixed_tracks = 160,
     .send = [](const api::Client& client, std::string_view path, std::int64_t,
                std::string_view name) { return client.FilesCreateD81(path, name); },
     .failure = "Failed to create D81 image",
     .success = "D81 image created"},
};

// What a created image is reported with: the count only when above 0, the name only when
// given.
output::Map ImageData(const std::string& path, std::int64_t tracks, const std::string& name) {
  // Example: create-d71 /usb0/x.d71 with no --name gives {path: /usb0/x.d71, tracks: 70}. With
  // --name "MY DISK" it also gains name: MY DISK.
  output::Map data{{"path", path}};
  if (tracks > 0) data.emplace("tracks", tracks);
  if (!name.empty()) data.emplace("name", name);
  return data;
}

void CreateImage(const DiskImage& image, const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  // tracks_flag picks the source: only the D64 row reads the flag. The others use their fixed
  // count, so reading "tracks" is never tried on a command that has no such flag.
  const std::int64_t tracks = image.tracks_flag ? ctx.GetInt("tracks") : image.fixed_tracks;
  const std::string& name = ctx.GetString("name");
  // The returned response is not used; only the check for failure matters here.
  CheckReply(image.send(Device(), path, tracks, name), image.failure);
  // For create-d64 /usb0/n.d64 with the defaults, the report is "D64 image created" with path and
  // tracks 35. The name is absent because --name defaults to "".
  Out().Success(image.success, ImageData(path, tracks, name));
}

// DNP sizes vary, so the count comes from a required --tracks flag whose default is 0, and it is
// bounded before anything is sent.
void CreateDNP(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  const std::int64_t tracks = ctx.GetInt("tracks");
  const std::string& name = ctx.GetString("name");
  // 0 is the flag's default, so a 0 here means the flag gave no usable count.
  if (tracks == 0) Out().Error("Missing required flag", {"--tracks is required for DNP images"});
  // 255 passes and 256 fails; the cap matches the limit given in the command's help.
  if (tracks > 255) Out().Error("Invalid tracks value", {"DNP images support max 255 tracks"});
  CheckReply(Device().FilesCreateDNP(path, tracks, name), "Failed to create DNP image");
  // A negative count is the device's to refuse; if it does not, it is reported as sent.
  output::Map data{{"path", path}, {"tracks", tracks}};
  // As in ImageData, an empty name is left out of the report; tracks is always included.
  if (!name.empty()) data.emplace("name", name);
  Out().Success("DNP image created", data);
}

}  // namespace

// Builds the `files` command tree under root: info, the three table-driven image commands, then
// create-dnp.
void AddFilesCommands(cli::Command& root) {
  cli::Command& files = root.AddCommand({
      .use = "files",
      .summary = "File operations",
      .long_description = kFilesLong,
  });
  files.AddCommand({
      .use = "info <path>",
      .summary = "Get file information",
      .long_description = "Returns file size and extension. Supports wildcards.\n"
                          "\n"
                          "Example:\n"
                          "  kelvo files info /usb0/games/*.d64",
      .args = cli::ExactArgs(1),
      .run = Info,
  });
  for (const DiskImage& image : kDiskImages) {
    // The rows are const, so each definition is copied before its args, run and flags are filled
    // in.
    cli::CommandDef def = image.def;
    def.args = cli::ExactArgs(1);
    // The lambda keeps a reference to the array element. This holds because kDiskImages has static
    // storage and outlives every registered command.
    def.run = [&image](const cli::Context& ctx) { CreateImage(image, ctx); };
    if (image.tracks_flag) {
      // Only the D64 row gets --tracks, defaulting to 35; D71 and D81 commands have no such flag.
      def.flags.push_back(cli::IntFlag("tracks", 35, "Number of tracks (35 or 40)"));
    }
    // All three image commands accept --name, defaulting to an empty string, which ImageData then
    // leaves out.
    def.flags.push_back(cli::StringFlag("name", "", "Disk name"));
    files.AddCommand(std::move(def));
  }
  // Registered by hand instead of through kDiskImages because its --tracks is required, defaults
  // to 0 and uses a different help text and limit.
  files.AddCommand({
      .use = "create-dnp <path> --tracks N [--name NAME]",
      .summary = "Create DNP disk image",
      .long_description = "Create a new DNP disk image (max 255 tracks, ~16MB) on the C64 "
                          "Ultimate filesystem.\n"
                          "\n"
                          "Example:\n"
                          "  kelvo files create-dnp /usb0/bigdisk.dnp --tracks 200 --name \"BIG "
                          "DISK\"",
      .args = cli::ExactArgs(1),
      .flags = {cli::IntFlag("tracks", 0, "Number of tracks (max 255)").Required(),
                cli::StringFlag("name", "", "Disk name")},
      .run = CreateDNP,
  });
}

}  // namespace kelvo::app
