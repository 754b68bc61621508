// Planning folder copies: which names the device can store, where each file goes, and what
// one device listing adds to a plan.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/api/files_ftp_internal.h"
#include "internal/api/files_ftp_store.h"
#include "internal/api/files_ftp_tree.h"
#include "internal/api/files_ftp_tree_internal.h"
#include "internal/platform/path_rules.h"
#include "internal/util/ascii.h"
#include "internal/util/utf8.h"

namespace kelvo::api {
namespace {

// Characters the device's FAT file systems do not allow in a name; '*' and '?' would also
// be taken as wildcards by its FTP server.
constexpr std::string_view kTreeForbidden = "\"*:<>?\\|/";

// The text after the last slash, or the whole string when it has none: "a/b/c.prg" gives "c.prg".
std::string TreeLastPart(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

std::optional<std::string> TreeBadCharacter(std::string_view name) {
  // Steps one UTF-8 code point at a time and reports the first problem found. A decoded length of
  // 0 marks bytes that are not valid UTF-8.
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUTF8(name.substr(i), &c);
    if (length == 0) return "is not valid UTF-8";
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    // Only ASCII code points are looked up in the forbidden set, so multi-byte characters pass.
    if (c < 0x80 && kTreeForbidden.find(static_cast<char>(c)) != std::string_view::npos) {
      return fmt::format("holds '{}', which the device's file system does not allow",
                         static_cast<char>(c));
    }
    i += length;
  }
  return std::nullopt;
}

bool TreeHasControl(std::string_view name) {
  // Checks bytes rather than code points, so device names need not be valid UTF-8 to pass; only C0
  // controls and DEL are caught.
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

// The checks run in this order: empty, dot names, byte length, characters, then trailing dot or
// space. The first one that fails gives the reason, and nullopt means the name can be stored.
std::optional<std::string> UnstorableName(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name == "." || name == "..") return "is not a name";
  if (name.size() > kMaxDeviceName) {
    return fmt::format("is longer than the {} bytes the device lists", kMaxDeviceName);
  }
  if (std::optional<std::string> bad = TreeBadCharacter(name)) return bad;
  // FAT drops trailing dots and spaces, so "a." would land on "a".
  if (name.back() == '.' || name.back() == ' ') return "ends with a dot or a space";
  return std::nullopt;
}

TreePlan PlanUpload(std::string_view local_root, std::string_view remote_root,
                    const std::vector<platform::WalkEntry>& entries) {
  TreePlan plan;
  const std::string root = internal::CleanSlashPath(remote_root);
  // The root goes first, with an empty relative path, so it leads the folders in the plan.
  plan.folders.push_back(TreeFile{"", std::string(local_root), root, 0});
  // Device paths in lower case, to find names the device would take for one another.
  std::map<std::string, std::string> taken;
  for (const platform::WalkEntry& entry : entries) {
    // Each walk entry ends up in exactly one place: skipped with the walker's reason, refused with
    // a reason of ours, or added as a folder or file.
    if (entry.kind == platform::WalkKind::kSkipped) {
      plan.skipped.push_back(fmt::format("{}: {}", entry.relative, entry.reason));
      continue;
    }
    if (std::optional<std::string> why = UnstorableName(TreeLastPart(entry.relative))) {
      plan.refused.push_back(fmt::format("{}: the name {}", entry.relative, *why));
      continue;
    }
    const std::string remote = internal::DeviceChild(root, entry.relative);
    if (remote.size() > kMaxDevicePath) {
      plan.refused.push_back(
          fmt::format("{}: the device path is longer than the {} bytes "
                      "an FTP command carries",
                      entry.relative, kMaxDevicePath));
      continue;
    }
    // A file goes to a temporary name beside it first, which must fit too.
    if (entry.kind == platform::WalkKind::kFile &&
        remote.size() > kMaxDevicePath - internal::kTemporaryNameExtra) {
      plan.refused.push_back(fmt::format(
          "{}: the device path is longer than the {} bytes an upload can use (the temporary "
          "name it is stored under first must fit the {} an FTP command carries)",
          entry.relative, kMaxDevicePath - internal::kTemporaryNameExtra, kMaxDevicePath));
      continue;
    }
    // emplace keeps an existing key. If "Game.prg" follows "game.prg", fresh is false and clash
    // names "game.prg" in the refusal. Entries refused earlier never claim a name.
    auto [clash, fresh] = taken.emplace(ToLowerAscii(remote), entry.relative);
    if (!fresh) {
      plan.refused.push_back(
          fmt::format("{}: differs only in case from {}, which the device "
                      "takes for the same name",
                      entry.relative, clash->second));
      continue;
    }
    if (entry.kind == platform::WalkKind::kFolder) {
      plan.folders.push_back(TreeFile{entry.relative, entry.path, remote, 0});
    } else {
      plan.files.push_back(TreeFile{entry.relative, entry.path, remote, entry.size});
      // Only file sizes count towards the plan's byte total.
      plan.bytes += entry.size;
    }
  }
  return plan;
}

namespace internal {

std::string DeviceChild(std::string_view folder, std::string_view name) {
  // An empty folder counts as the root. ("/", "a") and ("", "a") give "/a", ("/SD/", "a") gives
  // "/SD/a", and ("/SD", "a") gives "/SD/a" as well.
  if (folder.empty() || folder == "/") return "/" + std::string(name);
  if (folder.back() == '/') return std::string(folder) + std::string(name);
  return fmt::format("{}/{}", folder, name);
}

std::vector<TreeFile> AddListedEntries(std::string_view remote, std::string_view relative,
                                       std::string_view local, std::vector<ftp::Entry> entries,
                                       TreePlan& plan) {
  // Entries arrive by value and are sorted by name, so the plan's order does not depend on the
  // order the server lists them in.
  std::sort(entries.begin(), entries.end(),
            [](const ftp::Entry& a, const ftp::Entry& b) { return a.name < b.name; });
  std::vector<TreeFile> folders;
  for (ftp::Entry& entry : entries) {
    // The listing's own "." and ".." entries are dropped without a note.
    if (entry.name == "." || entry.name == "..") continue;
    const std::string child =
        relative.empty() ? entry.name : fmt::format("{}/{}", relative, entry.name);
    // A name from the device becomes a local path: one that is not a single plain name
    // could reach out of the folder the user picked.
    if (entry.name.empty() ||
        entry.name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      plan.refused.push_back(fmt::format("{}: not a single file name", child));
      continue;
    }
    if (TreeHasControl(entry.name)) {
      plan.refused.push_back(fmt::format("{}: the name holds a control character", child));
      continue;
    }
    const std::string device_path = DeviceChild(remote, entry.name);
    const std::string local_path = platform::JoinPath({local, entry.name});
    switch (entry.type) {
      case ftp::EntryType::kDir:
        plan.folders.push_back(TreeFile{child, local_path, device_path, 0});
        // plan.folders builds up across calls, while the returned vector holds copies of only the
        // folders this listing added.
        folders.push_back(plan.folders.back());
        break;
      case ftp::EntryType::kFile:
        plan.files.push_back(TreeFile{child, local_path, device_path, entry.size});
        plan.bytes += entry.size;
        break;
      // Links and other entry types are noted as skipped and add nothing to the byte total.
      case ftp::EntryType::kLink:
        plan.skipped.push_back(fmt::format("{}: symbolic link", child));
        break;
      case ftp::EntryType::kOther:
        plan.skipped.push_back(fmt::format("{}: not a file or folder", child));
        break;
    }
  }
  return folders;
}

}  // namespace internal
}  // namespace kelvo::api
