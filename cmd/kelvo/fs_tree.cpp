// Whole folders: the plan is shown (or refused) before the device is contacted, the job runs
// over one session, and the end tells what was copied, or how far a failure let it get.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/fs_tree.h"
#include "internal/api/client.h"
#include "internal/api/files_ftp_tree.h"
#include "internal/output/stream.h"
#include "internal/platform/file_status.h"
#include "internal/platform/folder_walk.h"
#include "internal/platform/path_rules.h"
#include "internal/platform/terminal.h"
#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

using Clock = std::chrono::steady_clock;

// Refuses a device path that UnsafeFTPPath flags, giving its reason as the detail; Error ends the
// process, so callers run this before contacting the device.
void RequireTreeSafe(std::string_view path, std::string_view failure) {
  if (auto unsafe = api::UnsafeFTPPath(path)) Out().Error(failure, {*unsafe});
}

// The last part of a device path, trailing slashes aside; "" for the root.
std::string TreeRemoteBaseName(std::string_view remote) {
  while (remote.size() > 1 && remote.back() == '/') remote.remove_suffix(1);
  // Trailing slashes go first: "/a/b/" becomes "/a/b" and yields "b". "/" keeps its single slash,
  // so the text after it is "", and "." and ".." also become "".
  const std::size_t slash = remote.rfind('/');
  std::string name(slash == std::string_view::npos ? remote : remote.substr(slash + 1));
  return name == "." || name == ".." ? "" : name;
}

// A job cut short may leave hundreds of files: the first few name the place, the count
// says the rest.
constexpr std::size_t kNamesShown = 5;

// Joins the relative paths of at most kNamesShown files; with seven files this gives "a, b, c, d,
// e and 2 more".
std::string TreeNames(const std::vector<api::TreeFile>& files) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < files.size() && i < kNamesShown; ++i) {
    names.push_back(files[i].relative);
  }
  std::string listed = fmt::format("{}", fmt::join(names, ", "));
  if (files.size() > names.size()) listed += fmt::format(" and {} more", files.size() - names.size());
  return listed;
}

// 0 gives "0 files", 1 gives "1 file" and 3 gives "3 files".
std::string FileCount(std::size_t n) { return fmt::format("{} file{}", n, n == 1 ? "" : "s"); }

// Ends the process when the job stopped early, saying what arrived and what did not.
void RequireComplete(const api::TreeOutcome& outcome, std::string_view failure) {
  // An empty error means the job ran to its end, and nothing is printed.
  if (outcome.error.empty()) return;
  std::vector<std::string> details = {outcome.error};
  // Both the copied and the not-copied line are added, with "none" for an empty side, so the
  // reader sees what arrived and what is missing.
  details.push_back(fmt::format("copied ({}, {} bytes): {}", FileCount(outcome.copied.size()),
                                outcome.bytes,
                                outcome.copied.empty() ? "none" : TreeNames(outcome.copied)));
  details.push_back(
      fmt::format("not copied ({}): {}", FileCount(outcome.not_copied.size()),
                  outcome.not_copied.empty() ? "none" : TreeNames(outcome.not_copied)));
  Out().Error(failure, details);
}

// Prints one info line per entry the plan set aside, in the plan's order.
void ReportSkipped(const api::TreePlan& plan) {
  for (const std::string& skipped : plan.skipped) Out().Info(fmt::format("Skipped {}", skipped));
}

void ReportCopied(std::string_view message, const std::string& local, const std::string& remote,
                  const api::TreePlan& plan, const api::TreeOutcome& outcome,
                  Clock::duration taken) {
  // Fractional seconds, printed with one decimal: 2.345 s shows as "2.3 s".
  const double seconds = std::chrono::duration<double>(taken).count();
  output::Map data{{"local", local},
                   {"remote", remote},
                   {"files", static_cast<double>(outcome.copied.size())},
                   {"folders", static_cast<double>(outcome.folders)},
                   {"size", fmt::format("{} bytes", outcome.bytes)},
                   {"time", fmt::format("{:.1f} s", seconds)}};
  // Only JSON carries the per-file list and the skipped names; text keeps the counts and totals.
  if (Out().IsJSON()) {
    output::List copied;
    for (const api::TreeFile& file : outcome.copied) {
      copied.emplace_back(output::Map{{"local", file.local},
                                      {"remote", file.remote},
                                      {"size", static_cast<double>(file.size)}});
    }
    data.emplace("copied", output::Value(std::move(copied)));
    output::List skipped(plan.skipped.begin(), plan.skipped.end());
    data.emplace("skipped", output::Value(std::move(skipped)));
  }
  Out().Success(message, data);
}

// Whether the user agreed to the removal: --yes, or "y" typed on the terminal asked.
bool ConfirmRemoval(const cli::Context& ctx, const std::string& path) {
  // --yes answers for the user, with no prompt and no read of standard input.
  if (ctx.GetBool("yes")) return true;
  // When standard input (descriptor 0) is not a terminal, nothing can be asked, so the command
  // ends and asks for --yes.
  if (!platform::IsTerminal(0)) {
    Out().Error("Failed to delete",
                {fmt::format("{} and everything in it would go; without a terminal to ask on, "
                             "give --yes to confirm",
                             path)});
  }
  // The prompt goes to stderr, so stdout keeps only the command's result.
  output::WriteStderr(fmt::format("Remove {} and everything in it? [y/N] ", path));
  std::string answer;
  // End of input or a read failure counts as an empty answer, which declines.
  if (!std::getline(std::cin, answer)) answer.clear();
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  // After trailing CR and spaces are dropped and the case is folded, "Y", "yes" and "YES " all
  // accept; every other answer declines, the empty one included.
  answer = ToLowerAscii(answer);
  return answer == "y" || answer == "yes";
}

}  // namespace

// A boolean flag, off by default, that can also be given as -r; each command supplies its own
// usage text.
cli::FlagDef RecursiveFlag(std::string usage) {
  cli::FlagDef flag = cli::BoolFlag("recursive", false, std::move(usage));
  flag.shorthand = 'r';
  return flag;
}

cli::FlagDef YesFlag() {
  cli::FlagDef flag = cli::BoolFlag("yes", false, "Remove without asking");
  flag.shorthand = 'y';
  return flag;
}

// Every check runs and the whole plan is made before the device is contacted. The local folder
// must be present and be a folder, the device path must be sendable and every name storable. Then
// come the transfer, the completeness check and the report.
void RunUploadTree(const cli::Context& ctx) {
  const std::string& local = ctx.Args()[0];
  const std::string& remote = ctx.Args()[1];
  Result<platform::FileInfo> info = platform::FileStatus(local);
  if (!info) Out().Error("Local folder not found", {info.error()});
  // A missing path can come back as a success marked kNotFound, and that case gets its own
  // message.
  if (info->kind == platform::FileKind::kNotFound) {
    Out().Error("Local folder not found", {fmt::format("{} does not exist", local)});
  }
  if (info->kind != platform::FileKind::kDirectory) {
    Out().Error("Upload failed", {fmt::format("{} is not a folder; leave out -r", local)});
  }
  RequireTreeSafe(remote, "Upload failed");
  Result<std::vector<platform::WalkEntry>> walked = platform::WalkFolder(local);
  if (!walked) Out().Error("Upload failed", {walked.error()});
  const api::TreePlan plan = api::PlanUpload(local, remote, *walked);
  // One unstorable name stops the upload with nothing sent; the refused names follow the heading
  // line.
  if (!plan.refused.empty()) {
    std::vector<std::string> details = {"the device cannot store these names; nothing was sent"};
    details.insert(details.end(), plan.refused.begin(), plan.refused.end());
    Out().Error("Upload failed", details);
  }
  ReportSkipped(plan);
  Out().Info(fmt::format("Uploading {} to {} ({}, {} bytes)...", local, remote,
                         FileCount(plan.files.size()), plan.bytes));
  // Timing starts after the walk and the plan, so the reported time covers the transfer alone.
  const Clock::time_point start = Clock::now();
  const api::TreeOutcome outcome = api::UploadTree(
      Device(), plan, {.verify = ctx.GetBool("verify"), .observer = Device().Observer.get()});
  // A job cut short ends the process here, before any success is reported.
  RequireComplete(outcome, "Upload failed");
  ReportCopied(fmt::format("Uploaded {}", platform::BaseName(local)), local, remote, plan, outcome,
               Clock::now() - start);
}

void RunDownloadTree(const cli::Context& ctx) {
  const std::string& remote = ctx.Args()[0];
  RequireTreeSafe(remote, "Download failed");
  const std::string name = TreeRemoteBaseName(remote);
  // Without a local path, the folder takes the remote's base name in the current folder; "/" gives
  // "" and is refused just below.
  const std::string local = ctx.Args().size() > 1 ? ctx.Args()[1] : name;
  if (local.empty()) {
    Out().Error("Download failed", {fmt::format("{} names no folder; give a local path", remote)});
  }
  // A folder's many files cannot go into one stream, so "-" is refused as a target.
  if (local == "-") Out().Error("Download failed", {"a folder cannot go to standard output"});
  Out().Info(fmt::format("Downloading {} to {}...", remote, local));
  const Clock::time_point start = Clock::now();
  // DownloadTree fills this plan as an output, while the upload makes its plan beforehand.
  api::TreePlan plan;
  const api::TreeOutcome outcome =
      api::DownloadTree(Device(), remote, local, {.observer = Device().Observer.get()}, plan);
  // Refused names are checked before RequireComplete, so the names follow the error instead of the
  // copied and not-copied summary.
  if (!plan.refused.empty()) {
    std::vector<std::string> details = {outcome.error};
    details.insert(details.end(), plan.refused.begin(), plan.refused.end());
    Out().Error("Download failed", details);
  }
  RequireComplete(outcome, "Download failed");
  ReportSkipped(plan);
  // For a root path the base name is empty, so the message names the remote path as given.
  ReportCopied(fmt::format("Downloaded {}", name.empty() ? remote : name), local, remote, plan,
               outcome, Clock::now() - start);
}

// Checks run in order before anything is removed: the path must be sendable, end in a removable
// name, contain no wildcards and have the user's consent. Only then is DeleteTree called.
void RunRmTree(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  RequireTreeSafe(path, "Failed to delete");
  // Paths ending in "/", "." or ".." are stopped here: "/Usb0/.." has the base name "".
  if (TreeRemoteBaseName(path).empty()) {
    Out().Error("Failed to delete", {fmt::format("{} names no folder that can be removed", path)});
  }
  // The device expands wildcards in paths; a removal of everything in a folder must name
  // exactly one thing.
  if (path.find_first_of("*?") != std::string::npos) {
    Out().Error("Failed to delete", {"rm -r takes no wildcards"});
  }
  if (!ConfirmRemoval(ctx, path)) Out().Error("Deletion cancelled", {"nothing was deleted"});
  const api::RemovalOutcome outcome = api::DeleteTree(Device(), path);
  if (!outcome.error.empty()) {
    std::vector<std::string> details = {outcome.error};
    // Nothing found means nothing was listed: no count to give.
    if (outcome.files_found + outcome.folders_found > 0) {
      // With 5 files and 2 folders found, of which 3 and 1 were removed, this reads "removed 3 of
      // 5 files and 1 of 2 folders".
      details.push_back(fmt::format("removed {} of {} and {} of {} folders", outcome.files,
                                    FileCount(outcome.files_found), outcome.folders,
                                    outcome.folders_found));
    }
    Out().Error("Failed to delete", details);
  }
  Out().Success("Deleted", output::Map{{"path", path},
                                       {"files", static_cast<double>(outcome.files)},
                                       {"folders", static_cast<double>(outcome.folders)}});
}

}  // namespace kelvo::app
