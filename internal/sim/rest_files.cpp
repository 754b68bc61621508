// GET /v1/files/<path>:info and the four image creators, create_d64/d71/d81/dnp.

#include <filesystem>

#include "internal/cbm/disk_image.h"
#include "internal/sim/device_files.h"
#include "internal/sim/numbers.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/text.h"

namespace kelvo::sim::rest {
namespace {

namespace fs = std::filesystem;
using cbm::DiskFormat;
using cbm::FormatDiskImage;

// The path as the image creators echo it: without its leading '/'.
std::string EchoedPath(const RestCall& call) {
  std::string_view path = call.addressed;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

// The entry `path` names, each element matched in any case and with '*' and '?' wildcards;
// the first entry that matches wins. Fails with the file system's text.
Result<std::pair<std::string, StorageEntry>> FindEntry(const Storage& storage,
                                                       std::string_view path) {
  std::string found;
  StorageEntry entry{"", true, 0, {}};
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty()) continue;
    const bool last = path.find_first_not_of('/') == std::string_view::npos;
    Result<std::vector<StorageEntry>> entries =
        entry.is_dir ? storage.List(found.empty() ? "/" : found) : Fail("not a folder");
    if (!entries) return Fail("PATH DOESN'T EXIST");
    const StorageEntry* match = nullptr;
    for (const StorageEntry& candidate : *entries) {
      if (Storage::WildcardMatch(element, candidate.name)) {
        match = &candidate;
        break;
      }
    }
    if (match == nullptr) return Fail(last ? "FILE DOESN'T EXIST" : "PATH DOESN'T EXIST");
    found += "/" + match->name;
    entry = *match;
  }
  if (found.empty()) return Fail("NO FILESYSTEM");
  return std::pair{found, entry};
}

// The disk name: `diskname`, else the file's name without its extension.
std::string DiskName(const RestCall& call) {
  if (std::optional<std::string_view> name = call.Param("diskname")) return std::string(*name);
  const std::string_view file = FileName(call.addressed);
  const std::string_view extension = Extension(file);
  return std::string(
      file.substr(0, extension.empty() ? file.size() : file.size() - extension.size() - 1));
}

// Writes the formatted image and completes the reply: `bytes_written`, then the errors.
// The device never writes over a file.
RestReply WriteImage(Device& device, const RestCall& call, nlohmann::ordered_json data,
                     DiskFormat format, int tracks, const std::string& name) {
  Result<fs::path> host = device.storage.Resolve(call.addressed);
  if (!host) return ErrorReply({500, "INVALID NAME"}, std::move(data));
  // The root holds the media only; files live on one of them.
  Result<std::string> device_path = device.storage.DevicePath(*host);
  if (!device_path || device_path->find('/', 1) == std::string::npos) {
    return ErrorReply({500, "ACCESS DENIED"}, std::move(data));
  }
  // Created where nothing is, in a folder opened without following links: a file or link
  // put there after the path was checked is never written through.
  Result<platform::FileDescriptor> file = device.storage.CreateNewFile(*host);
  if (!file) {
    const std::string& reason = file.error();
    const char* text = reason == "already exists" ? "FILE EXISTS"
                       : reason == "no such folder" || reason == "no such file"
                           ? "PATH DOESN'T EXIST"
                           : "ACCESS DENIED";
    return ErrorReply({500, text}, std::move(data));
  }
  const std::vector<std::uint8_t> image = FormatDiskImage(format, tracks, name);
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  if (file->WriteAll(bytes) || file->Close()) {
    device.storage.RemoveFile(*host);  // no half-written image stays behind
    return ErrorReply({500, "DISK ERROR"}, std::move(data));
  }
  data["bytes_written"] = image.size();
  return JSONReply(200, std::move(data));
}

}  // namespace

RestReply FileInfo(Device& device, const RestCall& call) {
  Result<std::pair<std::string, StorageEntry>> found = FindEntry(device.storage, call.addressed);
  if (!found) return ErrorReply({404, found.error()});
  const StorageEntry& entry = found->second;
  nlohmann::ordered_json file;
  // As requested: a path sent with its leading '/' ("/v1/files//USB0/a.prg") keeps it.
  file["path"] = call.addressed;
  file["filename"] = entry.name;
  file["size"] = entry.size;
  file["extension"] = entry.is_dir ? "" : ToUpperAscii(Extension(entry.name).substr(0, 3));
  return JSONReply(200, {{"files", file}});
}

RestReply CreateD64(Device& device, const RestCall& call) {
  const std::int64_t tracks = ParseAutoBase(call.Param("tracks").value_or("35"));
  const std::string name = DiskName(call);
  nlohmann::ordered_json data;
  data["path"] = EchoedPath(call);
  data["tracks"] = tracks;
  data["diskname"] = name;
  if (tracks < 35 || tracks > 41) {
    return ErrorReply({400, "Track count should be between 35 and 41."}, std::move(data));
  }
  return WriteImage(device, call, std::move(data), DiskFormat::kD64, static_cast<int>(tracks),
                    name);
}

RestReply CreateD71(Device& device, const RestCall& call) {
  const std::string name = DiskName(call);
  nlohmann::ordered_json data;
  data["path"] = EchoedPath(call);
  data["tracks"] = 70;
  data["diskname"] = name;
  return WriteImage(device, call, std::move(data), DiskFormat::kD71, 70, name);
}

RestReply CreateD81(Device& device, const RestCall& call) {
  const std::string name = DiskName(call);
  nlohmann::ordered_json data;
  data["path"] = EchoedPath(call);
  data["diskname"] = name;
  return WriteImage(device, call, std::move(data), DiskFormat::kD81, 80, name);
}

RestReply CreateDnp(Device& device, const RestCall& call) {
  const std::int64_t tracks = ParseAutoBase(*call.Param("tracks"));
  nlohmann::ordered_json data;
  data["path"] = EchoedPath(call);
  data["tracks"] = tracks;
  if (tracks < 1 || tracks > 255) {
    return ErrorReply({400, "Invalid number of tracks (1-255)."}, std::move(data));
  }
  const std::string name = DiskName(call);
  data["diskname"] = name;
  return WriteImage(device, call, std::move(data), DiskFormat::kDNP, static_cast<int>(tracks),
                    name);
}

}  // namespace kelvo::sim::rest
