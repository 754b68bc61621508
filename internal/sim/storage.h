#pragma once

// The simulated device's storage: a folder on the host that stands for the device's file
// system ("/USB0/games/x.d64" is <root>/USB0/games/x.d64). Every device path that a client
// sends goes through Resolve, which never yields a host path outside the root, whatever the
// client writes (".." runs, absolute host paths, backslashes, links that lead out).
//
// Device paths use '/' only. Names are looked up without regard to ASCII case, as on the
// device's FAT media: "/usb0/GAME.PRG" finds <root>/USB0/game.prg; a name that does not
// exist keeps the case it was written in.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/beneath.h"
#include "internal/platform/native_file.h"
#include "internal/util/result.h"

namespace kelvo::sim {

// One entry of a storage folder.
struct StorageEntry {
  std::string name;
  bool is_dir = false;
  std::uint64_t size = 0;  // bytes; 0 for folders
  std::chrono::system_clock::time_point modified;
};

// A file being stored: written to a staging folder that no client can reach and moved over
// its target only by Commit(), so that an upload cut short leaves the old file as it was and
// no other session can see, change or rename the unfinished one. Destroyed uncommitted, it
// removes what it wrote.
class StorageUpload {
 public:
  StorageUpload(StorageUpload&& other) noexcept;
  StorageUpload& operator=(StorageUpload&&) = delete;
  ~StorageUpload();

  Status Write(std::string_view bytes);
  Status Commit();

 private:
  friend class Storage;
  StorageUpload(std::string root, platform::BeneathDir staging, platform::BeneathDir dir,
                platform::FileDescriptor file, std::string temp, std::string target);
  // Removes the staging folder once no upload uses it.
  void Tidy() const;
  std::string root_;
  platform::BeneathDir staging_;
  platform::BeneathDir dir_;
  platform::FileDescriptor file_;
  std::string temp_, target_;
  bool done_ = false;
};

// A file opened for reading, with its size when it was opened.
struct StorageFile {
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
};

class Storage {
 public:
  static constexpr std::string_view kStagingFolder = ".kelvo-sim-uploads";

  // Opens the storage on `root`, creating it and its USB0/ and SD/ folders when missing.
  static Result<Storage> Open(const std::filesystem::path& root);

  // The host path for `device_path`, read relative to the device folder `cwd` unless it
  // starts with '/'. "." and ".." are settled on the device path first, and ".." at "/"
  // stays at "/" (as FTP servers treat it). Fails for a NUL, a control character or one of
  // \ : * ? " < > | in the path, for a link that leads out of the root (a broken link
  // counts as leading out), and for file system errors. The path need not exist.
  // "/" resolves to the root itself.
  Result<std::filesystem::path> Resolve(std::string_view device_path,
                                        std::string_view cwd = "/") const;

  // The device path ("/USB0/x.prg", "/" for the root) of a host path under the root, as
  // Resolve returns them. Fails for a path outside the root.
  Result<std::string> DevicePath(const std::filesystem::path& host_path) const;

  // The entries of a device folder, sorted by name. Links are shown as what they lead to;
  // links that lead out of the root, and entries that are neither file nor folder, are left
  // out. Fails when the folder does not exist or is a file.
  Result<std::vector<StorageEntry>> List(std::string_view device_dir,
                                         std::string_view cwd = "/") const;

  // The entry that a device path names (its name as stored, for "/" the empty name), as
  // List shows it. Fails with "no such file or folder" when nothing is there.
  Result<StorageEntry> Stat(std::string_view device_path, std::string_view cwd = "/") const;

  // Device paths (sorted) of the entries whose last element matches `pattern`'s: '*' stands
  // for any run of characters, '?' for one, letters match in either case. Only the last
  // element may hold wildcards; the folder above it is resolved as Resolve does. A pattern
  // without wildcards gives its one path when it exists. No match is an empty list.
  Result<std::vector<std::string>> Match(std::string_view pattern,
                                         std::string_view cwd = "/") const;

  // Opens a file under the root (a host path as Resolve gives it) for reading. Every folder
  // on the way is opened without following links, so a folder swapped for a link after
  // Resolve checked the path leads nowhere. Fails for a folder and anything not a file.
  Result<StorageFile> OpenFile(const std::filesystem::path& host_path) const;

  // Starts storing `host_path` (see StorageUpload), its folder opened as OpenFile does.
  // Unfinished uploads wait in the folder kStagingFolder at the top of the root, which is
  // made when needed, removed when empty, and hidden: no device path reaches it and the
  // root's listing leaves it out.
  Result<StorageUpload> BeginUpload(const std::filesystem::path& host_path) const;

  // Removes a file, removes an empty folder, makes a folder, moves an entry (never over
  // another), each at a host path as Resolve gives it and through folders opened as OpenFile
  // opens them, so that a link put on the way after Resolve's check leads nowhere. A link
  // itself is removed or moved as an entry, its target untouched. The failure is a short
  // reason such as "no such file", "is a folder", "folder not empty", "already exists".
  Status RemoveFile(const std::filesystem::path& host_path) const;
  Status RemoveFolder(const std::filesystem::path& host_path) const;
  Status MakeFolder(const std::filesystem::path& host_path) const;
  // Creates a file that must not exist yet ("already exists" when anything, a link too, is
  // there), for writing.
  Result<platform::FileDescriptor> CreateNewFile(const std::filesystem::path& host_path) const;
  // A move to a spelling that differs only in case is made through a free name of its own,
  // so that a host that ignores case renames it too.
  Status Move(const std::filesystem::path& from, const std::filesystem::path& to) const;

  // The root folder, canonical (links resolved).
  const std::filesystem::path& root() const { return root_; }

  // Settles "." and ".." of `device_path` on `cwd` as text: "/USB0/../SD/./a" -> "/SD/a".
  // Always absolute; ".." at "/" stays at "/".
  static std::string Normalize(std::string_view device_path, std::string_view cwd = "/");

  // Whether `name` matches `pattern` (see Match); no '/' in either.
  static bool WildcardMatch(std::string_view pattern, std::string_view name);

 private:
  explicit Storage(std::filesystem::path root) : root_(std::move(root)) {}
  // Whether `path` (absolute, lexically normal) is the root or beneath it.
  bool Inside(const std::filesystem::path& path) const;
  // Fails when the real location of `path` (under the root by its text) is outside the root.
  Status CheckReal(const std::filesystem::path& path) const;
  // The folder of `host_path`, opened beneath the root, and the last element's name.
  Result<std::pair<platform::BeneathDir, std::string>> OpenParent(
      const std::filesystem::path& host_path) const;

  std::filesystem::path root_;
};

}  // namespace kelvo::sim
