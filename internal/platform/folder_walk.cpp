#include "internal/platform/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "internal/platform/fs_path.h"

namespace kelvo::platform {
namespace {
namespace fs = std::filesystem;

// Whether `target` (made canonical) lies inside `root` (canonical too), not the root itself.
bool WalkInside(const fs::path& target, const fs::path& root) {
  const fs::path rel = target.lexically_relative(root);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

class FolderWalker {
 public:
  explicit FolderWalker(fs::path root) : root_(std::move(root)) {}

  Status Walk(const fs::path& folder, const std::string& relative, int depth) {
    if (depth > kMaxWalkDepth) {
      return Fail(FolderError(folder, "folders nested deeper than 64 levels"));
    }
    std::vector<std::pair<std::string, fs::path>> children;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      children.emplace_back(FromFsPath(it->path().filename()), it->path());
    }
    if (ec) return Fail(FolderError(folder, ec.message()));
    std::sort(children.begin(), children.end());
    for (const auto& [name, path] : children) {
      const std::string child = relative.empty() ? name : relative + "/" + name;
      if (Status added = Add(path, child, depth); !added) return added;
    }
    return {};
  }

  std::vector<WalkEntry> Take() { return std::move(entries_); }

 private:
  static std::string FolderError(const fs::path& folder, const std::string& reason) {
    return "read folder " + FromFsPath(folder) + ": " + reason;
  }

  Status Add(const fs::path& path, const std::string& relative, int depth) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return Fail(FolderError(path.parent_path(), ec.message()));
    WalkEntry entry;
    entry.relative = relative;
    entry.path = FromFsPath(path);
    switch (status.type()) {
      case fs::file_type::directory:
        entry.kind = WalkKind::kFolder;
        entries_.push_back(std::move(entry));
        return Walk(path, relative, depth + 1);
      case fs::file_type::regular:
        entry.size = fs::file_size(path, ec);
        if (ec) return Fail(FolderError(path.parent_path(), ec.message()));
        break;
      case fs::file_type::symlink:
        Link(path, entry);
        break;
      default:
        entry.kind = WalkKind::kSkipped;
        entry.reason = "not a regular file";
        break;
    }
    entries_.push_back(std::move(entry));
    return {};
  }

  // Only a link to a regular file inside the root is copied (as that file): a link out of
  // the root would copy what the user did not pick, and one to a folder could loop.
  void Link(const fs::path& path, WalkEntry& entry) const {
    entry.kind = WalkKind::kSkipped;
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) {
      entry.reason = "symbolic link to nothing";
      return;
    }
    if (!WalkInside(target, root_)) {
      entry.reason = "symbolic link out of the folder";
      return;
    }
    const fs::file_status status = fs::status(target, ec);
    if (ec || status.type() != fs::file_type::regular) {
      entry.reason = "symbolic link to a folder or special file";
      return;
    }
    entry.size = fs::file_size(target, ec);
    if (ec) {
      entry.reason = "symbolic link to an unreadable file";
      return;
    }
    entry.kind = WalkKind::kFile;
  }

  fs::path root_;
  std::vector<WalkEntry> entries_;
};

}  // namespace

Result<std::vector<WalkEntry>> WalkFolder(const std::string& root) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(ToFsPath(root), ec);
  if (ec) return Wrap("read folder " + root, ec.message());
  if (!fs::is_directory(canonical, ec)) return Fail("read folder " + root + ": not a folder");
  FolderWalker walker(canonical);
  // The walk goes through the path as given; only links are judged against the real root.
  if (Status walked = walker.Walk(ToFsPath(root), "", 0); !walked) {
    return tl::unexpected(walked.error());
  }
  return walker.Take();
}

}  // namespace kelvo::platform
