// Reading and writing files of the simulated storage, always through folders opened beneath
// the root (see platform::BeneathDir), never by a host path named again after its check.

#include <algorithm>
#include <atomic>
#include <utility>

#include <fmt/format.h>

#include "internal/platform/fs_path.h"
#include "internal/sim/storage.h"

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

// Turns an error from a call beneath the root into the short reason a client sees. Any code not
// named here passes on the system's own message.
std::string Reason(const std::error_code& ec) {
  if (ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::cross_device_link) {
    return "path leads outside the storage";  // a link on the way, refused
  }
  if (ec == std::errc::no_such_file_or_directory) return "no such file";
  if (ec == std::errc::not_a_directory) return "no such folder";
  if (ec == std::errc::is_a_directory) return "not a file";
  return ec.message();
}

// The reasons of the operations on entries, which name what was in the way.
std::string EntryReason(const std::error_code& ec) {
  // Tried before Reason so that entry operations name what was in the way. Here is_a_directory
  // reads "is a folder" where Reason says "not a file", and a missing entry reads "no such file or
  // folder".
  if (ec == std::errc::is_a_directory) return "is a folder";
  if (ec == std::errc::not_a_directory) return "no such folder";
  if (ec == std::errc::directory_not_empty) return "folder not empty";
  if (ec == std::errc::file_exists) return "already exists";
  // POSIX rename reports EINVAL for a folder moved beneath itself, such as /USB0/new to
  // /USB0/new/inner.
  if (ec == std::errc::invalid_argument) return "a folder cannot move into itself";
  if (ec == std::errc::no_such_file_or_directory) return "no such file or folder";
  return Reason(ec);
}

// ASCII letters in either case, as names of the device's storage compare.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Only 'A' to 'Z' fold, by adding 32 ('G', 71, becomes 'g', 103); every other byte must match
  // exactly. Sizes are compared first, so std::equal never reads past the end of b.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

StorageUpload::StorageUpload(std::string root, platform::BeneathDir staging,
                             platform::BeneathDir dir, platform::FileDescriptor file,
                             std::string temp, std::string target)
    : root_(std::move(root)),
      staging_(std::move(staging)),
      dir_(std::move(dir)),
      file_(std::move(file)),
      temp_(std::move(temp)),
      target_(std::move(target)) {}

// The source is marked done, so its destructor returns at once and never removes the temporary
// file that this object now owns.
StorageUpload::StorageUpload(StorageUpload&& other) noexcept
    : root_(std::move(other.root_)),
      staging_(std::move(other.staging_)),
      dir_(std::move(other.dir_)),
      file_(std::move(other.file_)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      done_(std::exchange(other.done_, true)) {}

// Runs only for an upload that was neither committed nor moved from. The file is closed before its
// name is removed, and then the staging folder goes if nothing else is left in it.
StorageUpload::~StorageUpload() {
  if (done_ || temp_.empty()) return;
  file_.Close();
  staging_.Remove(temp_);
  Tidy();
}

void StorageUpload::Tidy() const {
  // Refused while another upload waits there, which is as it should be.
  if (auto root = platform::BeneathDir::Open(root_, "")) {
    (void)root->RemoveFolder(std::string(Storage::kStagingFolder));
  }
}

Status StorageUpload::Write(std::string_view bytes) {
  if (std::error_code ec = file_.WriteAll(bytes)) return Fail(ec.message());
  return {};
}

// Closing first means a failed close is reported before the target is touched. On either failure
// done_ stays false, so the destructor removes the temporary file.
Status StorageUpload::Commit() {
  if (std::error_code ec = file_.Close()) return Fail(ec.message());
  if (std::error_code ec = staging_.MoveReplacing(temp_, dir_, target_)) return Fail(Reason(ec));
  done_ = true;
  Tidy();
  return {};
}

// Works on the path text. With root /r, "/r/USB0/games/a.prg" gives the folder "USB0/games",
// opened beneath /r, and the name "a.prg". For "/r/USB0" the relative "." is skipped and the root
// itself is opened.
Result<std::pair<platform::BeneathDir, std::string>> Storage::OpenParent(
    const fs::path& host_path) const {
  fs::path normal = host_path.lexically_normal();
  // The root has no folder above it to open, so it is refused just like any path outside.
  if (!Inside(normal) || normal == root_) return Fail("not a file");
  std::string relative;
  for (const fs::path& part : normal.parent_path().lexically_relative(root_)) {
    std::string name = platform::FromFsPath(part);
    if (name.empty() || name == ".") continue;
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  auto dir = platform::BeneathDir::Open(platform::FromFsPath(root_), relative);
  // A missing path here means the folder above the entry is gone. A link on the way becomes "path
  // leads outside the storage" through Reason.
  if (!dir && dir.error() == std::errc::no_such_file_or_directory) return Fail("no such folder");
  if (!dir) return Fail(Reason(dir.error()));
  return std::make_pair(std::move(*dir), platform::FromFsPath(normal.filename()));
}

Result<StorageFile> Storage::OpenFile(const fs::path& host_path) const {
  auto parent = OpenParent(host_path);
  if (!parent) return tl::unexpected(parent.error());
  auto fd = parent->first.OpenFile(parent->second);
  if (!fd) return Fail(Reason(fd.error()));
  auto size = platform::RegularFileSize(*fd);
  if (!size) return Fail(Reason(size.error()));
  return StorageFile{std::move(*fd), *size};
}

Result<StorageUpload> Storage::BeginUpload(const fs::path& host_path) const {
  std::error_code ec;
  // A folder at the target is refused before any staging entry is made. An error in this check
  // counts as no folder.
  if (fs::is_directory(host_path, ec)) return Fail("is a folder");
  auto parent = OpenParent(host_path);
  if (!parent) return tl::unexpected(parent.error());
  const std::string root = platform::FromFsPath(root_);
  const std::string staging_name(kStagingFolder);
  // Shared by every Storage and every thread, so concurrent uploads in one process get distinct
  // names: upload0, upload1, and so on.
  static std::atomic<unsigned> counter{0};
  // A retry follows a race lost to another upload. Its Tidy may have removed the staging folder
  // between making and opening it, or before the file was created, or the name may already be
  // taken.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The folder goes when the last upload in it ends, and may go between these steps.
    auto top = platform::BeneathDir::Open(root, "");
    if (!top) return Fail(Reason(top.error()));
    std::error_code made = top->MakeFolder(staging_name);
    if (made && made != std::errc::file_exists) return Fail(Reason(made));
    auto staging = platform::BeneathDir::Open(root, staging_name);
    if (!staging && staging.error() == std::errc::no_such_file_or_directory) continue;
    if (!staging) return Fail(Reason(staging.error()));
    std::string temp = fmt::format("upload{}", counter++);
    auto fd = staging->CreateNewFile(temp);
    if (!fd && (fd.error() == std::errc::file_exists ||
                fd.error() == std::errc::no_such_file_or_directory)) {
      continue;
    }
    if (!fd) return Fail(Reason(fd.error()));
    // The target's folder was opened before the loop. The root's text is kept so that Tidy can
    // reopen the root later.
    return StorageUpload(root, std::move(*staging), std::move(parent->first), std::move(*fd),
                         std::move(temp), std::move(parent->second));
  }
  return Fail("no free temporary name");
}

Status Storage::RemoveFile(const fs::path& host_path) const {
  auto parent = OpenParent(host_path);
  if (!parent) return tl::unexpected(parent.error());
  std::error_code ec = parent->first.Remove(parent->second);
  // A missing entry reads "no such file" here, narrower than EntryReason's wording.
  if (ec == std::errc::no_such_file_or_directory) return Fail("no such file");
  if (ec) return Fail(EntryReason(ec));
  return {};
}

Status Storage::RemoveFolder(const fs::path& host_path) const {
  auto parent = OpenParent(host_path);
  if (!parent) return tl::unexpected(parent.error());
  std::error_code ec = parent->first.RemoveFolder(parent->second);
  if (ec == std::errc::no_such_file_or_directory) return Fail("no such folder");
  // POSIX lets rmdir report a non-empty folder as EEXIST as well as ENOTEMPTY, so both read
  // "folder not empty".
  if (ec == std::errc::file_exists) return Fail("folder not empty");
  if (ec) return Fail(EntryReason(ec));
  return {};
}

Status Storage::MakeFolder(const fs::path& host_path) const {
  auto parent = OpenParent(host_path);
  if (!parent) return tl::unexpected(parent.error());
  std::error_code ec = parent->first.MakeFolder(parent->second);
  if (ec == std::errc::no_such_file_or_directory) return Fail("no such folder");
  if (ec) return Fail(EntryReason(ec));
  return {};
}

Result<platform::FileDescriptor> Storage::CreateNewFile(const fs::path& host_path) const {
  auto parent = OpenParent(host_path);
  if (!parent) return tl::unexpected(parent.error());
  auto fd = parent->first.CreateNewFile(parent->second);
  if (!fd) return Fail(EntryReason(fd.error()));
  return std::move(*fd);
}

Status Storage::Move(const fs::path& from, const fs::path& to) const {
  // Both folders are opened beneath the root before anything is renamed, so a side that is refused
  // leaves both entries as they were.
  auto source = OpenParent(from);
  if (!source) return tl::unexpected(source.error());
  auto target = OpenParent(to);
  if (!target) return tl::unexpected(target.error());
  const std::string& from_name = source->second;
  const std::string& to_name = target->second;
  std::error_code ec;
  // Folders compare as host path text and names compare ignoring ASCII case. "b.prg" to "B.PRG" in
  // one folder goes through the two steps below.
  if (from.parent_path() == to.parent_path() && SameIgnoringCase(from_name, to_name)) {
    if (from_name == to_name) return {};
    // A host that ignores case sees one entry under both names: it moves aside first.
    static std::atomic<unsigned> counter{0};
    // For "b.prg" the first aside name is ".b.prg.rename0".
    const std::string aside = fmt::format(".{}.rename{}", from_name, counter++);
    ec = source->first.MoveTo(from_name, source->first, aside);
    if (!ec) {
      ec = source->first.MoveTo(aside, source->first, to_name);
      // If the second step fails, the entry is moved back to its old name. The result of that move
      // is dropped, and the second step's error is the one reported.
      if (ec) source->first.MoveTo(aside, source->first, from_name);
    }
  } else {
    ec = source->first.MoveTo(from_name, target->first, to_name);
  }
  if (ec) return Fail(EntryReason(ec));
  return {};
}

}  // namespace kelvo::sim
