#pragma once

// Whole folders over FTP: copying a tree up or down in one session, file after file, and
// removing a device folder with everything in it. Planning an upload is a pure function of
// the walked local folder, so that what is refused, in which order files go and what the
// summary counts are settled before the device is contacted. Also the read-back check of
// a stored file (--verify).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/folder_walk.h"
#include "internal/util/result.h"
#include "internal/util/transfer_observer.h"

namespace kelvo::api {

class Client;

// The longest device path an FTP command line of the device carries whole: its lines end
// after 1023 characters, of which "STOR " takes five.
inline constexpr std::size_t kMaxDevicePath = 1018;
// The device lists no longer names.
inline constexpr std::size_t kMaxDeviceName = 63;

struct TreeFile {
  std::string relative;  // below the roots, parts joined with '/'
  std::string local;
  std::string remote;
  std::uint64_t size = 0;  // as listed or found when planned
};

struct TreePlan {
  // The folders of the tree (size 0), the root first ("" relative) and each before its
  // contents.
  std::vector<TreeFile> folders;
  std::vector<TreeFile> files;       // in the order they are copied
  std::vector<std::string> skipped;  // "relative: why", left out and reported
  std::vector<std::string> refused;  // "relative: why"; any of them stops the job unsent
  std::uint64_t bytes = 0;
};

struct TreeOptions {
  bool verify = false;                   // read each stored file back (uploads)
  TransferObserver* observer = nullptr;  // may be null
};

struct TreeOutcome {
  std::vector<TreeFile> copied;
  std::vector<TreeFile> not_copied;  // on failure: the file that failed first, then the rest
  std::size_t folders = 0;           // folders of the tree, its root included
  std::uint64_t bytes = 0;           // of the files copied
  std::string error;                 // empty when the whole tree was copied
};

// Why the device's file system cannot hold a file or folder of this name, or nothing.
std::optional<std::string> UnstorableName(std::string_view name);

// What an upload of the walked local folder to `remote_root` sends: the device folders
// (the root first), the files in walk order, links and special files skipped, and the names
// the device could not store refused: bad names, paths too long for a command line, and
// names of one folder that differ only in case (the device matches names in any case).
TreePlan PlanUpload(std::string_view local_root, std::string_view remote_root,
                    const std::vector<platform::WalkEntry>& entries);

// Copies the planned tree over one FTP session: the folders first, then each file, stopping
// at the first failure. A plan with refused names sends nothing.
TreeOutcome UploadTree(const Client& client, const TreePlan& plan, const TreeOptions& options);

// Lists `remote_root` whole, then copies every file below it to the same place below
// `local_root`, each replaced only once complete; one FTP session. `plan` receives what was
// found (links on the device are skipped; names that cannot be local file names are refused
// and stop the job before anything is written).
TreeOutcome DownloadTree(const Client& client, std::string_view remote_root,
                         std::string_view local_root, const TreeOptions& options, TreePlan& plan);

struct RemovalOutcome {
  std::size_t files = 0;    // removed
  std::size_t folders = 0;  // removed, the path itself included
  std::size_t files_found = 0;
  std::size_t folders_found = 0;
  std::string error;  // empty when all is gone
};

// Removes the device file or folder at `path` with everything in it, over one session: a
// file goes at once; a folder is listed whole first, then its files go, then its folders,
// deepest first.
RemovalOutcome DeleteTree(const Client& client, std::string_view path);

// Reads the device file back and compares it with the local one. A difference is an error
// naming the device file and the first offset at which they differ; the copy stays.
Status VerifyUpload(const Client& client, std::string_view local_path,
                    std::string_view remote_path);

}  // namespace kelvo::api
