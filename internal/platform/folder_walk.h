#pragma once

// A local folder read whole, for copying it: every file and folder below it in a fixed
// order, symbolic links judged rather than followed blindly. std::filesystem carries the
// differences between systems; the paths are UTF-8 text as everywhere else.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::platform {

enum class WalkKind { kFile, kFolder, kSkipped };

struct WalkEntry {
  std::string relative;  // below the root, parts joined with '/': "sub/a.prg"
  std::string path;      // the local path, in the system's own form
  WalkKind kind = WalkKind::kFile;
  std::uint64_t size = 0;   // files only
  std::string reason = {};  // kSkipped only: why it is left out
};

// Folders deeper than this below the root are refused rather than walked.
inline constexpr int kMaxWalkDepth = 64;

// Everything below `root` (which must be a folder), each folder before its contents and the
// names of one folder in byte order. A symbolic link to a regular file inside the root counts
// as that file; every other link (out of the root, to a folder, dangling) is kSkipped, as
// are FIFOs, sockets and devices. Errors read "read folder PATH: reason".
Result<std::vector<WalkEntry>> WalkFolder(const std::string& root);

}  // namespace kelvo::platform
