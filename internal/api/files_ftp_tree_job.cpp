// Folder jobs over one FTP session: a tree copied up or down file after file, and a device
// folder removed with its contents. Each stops at the first failure and says how far it got.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/api/files_ftp_internal.h"
#include "internal/api/files_ftp_tree.h"
#include "internal/api/files_ftp_tree_internal.h"
#include "internal/platform/file_io.h"
#include "internal/platform/file_status.h"
#include "internal/platform/path_rules.h"
#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

// Large enough that a fast link is not held up by the loop, and allocated once per job, so
// that memory stays flat however many files there are.
constexpr std::size_t kTreeBuffer = 1 << 20;

using TreeConn = std::unique_ptr<ftp::Conn>;

// The outcome of a job that stopped before file `next`.
void StopAt(TreeOutcome& outcome, const TreePlan& plan, std::size_t next, std::string error) {
  outcome.error = std::move(error);
  outcome.not_copied.assign(plan.files.begin() + static_cast<std::ptrdiff_t>(next),
                            plan.files.end());
}

void StartJob(const TreePlan& plan, TransferObserver* observer) {
  if (observer != nullptr) {
    observer->JobStarted(static_cast<int>(plan.files.size()), plan.bytes);
  }
}

// Whether the listing of `remote_root` shows it to be a file: the device lists a file as
// one entry of its own name. A folder that holds one file of the folder's name looks the
// same, so only then is the parent's listing asked.
Result<bool> ListedAFile(ftp::Conn& conn, std::string_view remote_root,
                         const std::vector<ftp::Entry>& listed) {
  const std::string clean = internal::CleanSlashPath(remote_root);
  const std::string name = clean.substr(clean.rfind('/') + 1);
  if (listed.size() != 1 || listed.front().type != ftp::EntryType::kFile || name.empty() ||
      name == "." || name == ".." || ToLowerAscii(listed.front().name) != ToLowerAscii(name)) {
    return false;
  }
  Result<std::vector<ftp::Entry>> parent = conn.List(internal::SlashParent(clean));
  if (!parent) return tl::unexpected(parent.error());
  for (const ftp::Entry& entry : *parent) {
    if (ToLowerAscii(entry.name) == ToLowerAscii(name)) {
      return entry.type != ftp::EntryType::kDir;
    }
  }
  return false;
}

}  // namespace

namespace internal {

void RefuseLocalLinks(TreePlan& plan) {
  std::vector<std::string> refused_folders;
  auto beneath_refused = [&](const std::string& relative) {
    for (const std::string& folder : refused_folders) {
      if (relative.starts_with(folder + "/")) return true;
    }
    return false;
  };
  auto check = [&](const TreeFile& place, bool folder) {
    if (place.relative.empty() || beneath_refused(place.relative)) return;
    Result<bool> link = platform::IsSymbolicLink(place.local);
    if (!link) {
      plan.refused.push_back(fmt::format("{}: {}", place.relative, link.error()));
    } else if (*link) {
      plan.refused.push_back(fmt::format("{}: {} is a symbolic link", place.relative, place.local));
      if (folder) refused_folders.push_back(place.relative);
    }
  };
  // Each folder comes before its contents, so a refused folder hides what is below it.
  for (const TreeFile& folder : plan.folders) check(folder, true);
  for (const TreeFile& file : plan.files) check(file, false);
}

Status ListTree(ftp::Conn& conn, std::string_view remote_root, std::string_view local_root,
                TreePlan& plan) {
  struct Pending {
    TreeFile place;
    int depth = 0;
  };
  // Depth-first with an explicit stack: each folder's subfolders are pushed in reverse, so
  // that they come off in name order.
  plan.folders.push_back(TreeFile{"", std::string(local_root), std::string(remote_root), 0});
  std::vector<Pending> stack = {{plan.folders.back()}};
  while (!stack.empty()) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    if (folder.depth > platform::kMaxWalkDepth) {
      return Fail(fmt::format("{}: folders nested deeper than {} levels", folder.place.remote,
                              platform::kMaxWalkDepth));
    }
    Result<std::vector<ftp::Entry>> listed = conn.List(folder.place.remote);
    if (!listed) {
      return Wrap(fmt::format("failed to list directory {}", folder.place.remote), listed.error());
    }
    if (folder.depth == 0) {
      Result<bool> file = ListedAFile(conn, remote_root, *listed);
      if (!file) return Wrap(fmt::format("failed to list directory {}", remote_root), file.error());
      if (*file) return Fail(fmt::format("{} is not a folder; leave out -r", remote_root));
    }
    std::vector<TreeFile> subfolders = AddListedEntries(
        folder.place.remote, folder.place.relative, folder.place.local, std::move(*listed), plan);
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
      stack.push_back({std::move(*it), folder.depth + 1});
    }
  }
  return {};
}

}  // namespace internal

TreeOutcome UploadTree(const Client& client, const TreePlan& plan, const TreeOptions& options) {
  TreeOutcome outcome;
  outcome.folders = plan.folders.size();
  if (!plan.refused.empty()) {
    StopAt(outcome, plan, 0, "the device cannot store some of the names");
    return outcome;
  }
  Result<TreeConn> conn = internal::DialFTP(client);
  if (!conn) {
    StopAt(outcome, plan, 0, conn.error());
    return outcome;
  }
  StartJob(plan, options.observer);
  // Most folders will not exist yet; a refusal of one that does (or a real failure) shows
  // when a file is stored into it.
  for (const std::string& path : internal::MkdirAllPaths(plan.folders.front().remote)) {
    (void)(*conn)->MakeDir(path);
  }
  for (std::size_t i = 1; i < plan.folders.size(); ++i) {
    (void)(*conn)->MakeDir(plan.folders[i].remote);
  }

  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const TreeFile& file = plan.files[i];
    Result<std::uint64_t> sent =
        internal::StoreTreeFile(**conn, file, options.verify, options.observer);
    if (!sent) {
      StopAt(outcome, plan, i, sent.error());
      return outcome;
    }
    // What went, which is what the device now holds; the file may have changed since the
    // plan was made.
    outcome.copied.push_back(file);
    outcome.copied.back().size = *sent;
    outcome.bytes += *sent;
  }
  return outcome;
}

TreeOutcome DownloadTree(const Client& client, std::string_view remote_root,
                         std::string_view local_root, const TreeOptions& options, TreePlan& plan) {
  TreeOutcome outcome;
  plan = TreePlan{};
  Result<TreeConn> conn = internal::DialFTP(client);
  if (!conn) {
    outcome.error = conn.error();
    return outcome;
  }
  if (Status listed = internal::ListTree(**conn, remote_root, local_root, plan); !listed) {
    StopAt(outcome, plan, 0, listed.error());
    return outcome;
  }
  outcome.folders = plan.folders.size();
  if (!plan.refused.empty()) {
    StopAt(outcome, plan, 0, "the device lists names that cannot be local file names");
    return outcome;
  }
  internal::RefuseLocalLinks(plan);
  if (!plan.refused.empty()) {
    StopAt(outcome, plan, 0,
           "symbolic links stand where the download would write; kelvo does not write through "
           "them, and wrote nothing");
    return outcome;
  }
  StartJob(plan, options.observer);
  for (const TreeFile& folder : plan.folders) {
    if (Status made = platform::MakeDirs(folder.local, 0755); !made) {
      StopAt(outcome, plan, 0, Wrap("failed to create local directory", made.error()).value());
      return outcome;
    }
    // A link put in a folder's place since the check would take the files elsewhere.
    Result<bool> link = false;
    if (!folder.relative.empty()) link = platform::IsSymbolicLink(folder.local);
    if (!link || *link) {
      StopAt(
          outcome, plan, 0,
          link ? fmt::format("{} is a symbolic link; kelvo does not write through it", folder.local)
               : link.error());
      return outcome;
    }
  }
  std::vector<char> buffer(kTreeBuffer);
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const TreeFile& file = plan.files[i];
    if (Status done = internal::RetrieveTreeFile(**conn, file, buffer, options.observer); !done) {
      StopAt(outcome, plan, i, done.error());
      return outcome;
    }
    outcome.copied.push_back(file);
    outcome.bytes += file.size;
  }
  return outcome;
}

RemovalOutcome DeleteTree(const Client& client, std::string_view path) {
  RemovalOutcome outcome;
  Result<TreeConn> conn = internal::DialFTP(client);
  if (!conn) {
    outcome.error = conn.error();
    return outcome;
  }
  Status deleted = (*conn)->Delete(path);
  if (deleted) {
    outcome.files = outcome.files_found = 1;
    return outcome;
  }
  // Not a file (or not one that can go): take it for a folder, and know all of it before
  // anything more is removed.
  TreePlan plan;
  if (Status listed = internal::ListTree(**conn, path, "", plan); !listed) {
    outcome.error = fmt::format("failed to delete file: {}; {}", deleted.error(), listed.error());
    return outcome;
  }
  outcome.files_found = plan.files.size();
  outcome.folders_found = plan.folders.size();
  if (!plan.refused.empty()) {
    outcome.error = fmt::format(
        "the listing of {} holds names that cannot be removed one by "
        "one: {}",
        path, fmt::join(plan.refused, "; "));
    return outcome;
  }
  for (const TreeFile& file : plan.files) {
    if (Status gone = (*conn)->Delete(file.remote); !gone) {
      outcome.error =
          Wrap(fmt::format("failed to delete file {}", file.remote), gone.error()).value();
      return outcome;
    }
    ++outcome.files;
  }
  // Deepest first: every folder was listed before its contents.
  for (auto it = plan.folders.rbegin(); it != plan.folders.rend(); ++it) {
    if (Status gone = (*conn)->RemoveDir(it->remote); !gone) {
      outcome.error =
          Wrap(fmt::format("failed to delete directory {}", it->remote), gone.error()).value();
      return outcome;
    }
    ++outcome.folders;
  }
  return outcome;
}

}  // namespace kelvo::api
