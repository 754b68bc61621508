// The commands of the simulated FTP service that work on names alone: the current folder,
// sizes and facts, folders made and removed, files deleted and renamed.

#include "internal/sim/ftp_session.h"  // first: <utility> before the Asio headers

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "internal/platform/fs_path.h"
#include "internal/sim/ftp_listing.h"

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

using asio::awaitable;

// The last element of a device path as the client wrote it.
std::string LastElement(std::string_view device_path) {
  std::string normal = Storage::Normalize(device_path);
  return normal.substr(normal.rfind('/') + 1);
}

// Whether `path` lies below `folder` (both as Storage::Resolve gives them).
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_at] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_at != path.end();
}

std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

}  // namespace

awaitable<void> FTPSession::Pwd(std::string) {
  co_await Reply(fmt::format("257 \"{}\" is current directory.", cwd_));
}

awaitable<void> FTPSession::Cwd(std::string arg) {
  if (arg.empty()) {
    co_await Reply("501 Missing path.");
    co_return;
  }
  Result<VirtualEntry> entry = Lookup(arg, true);
  if (!entry || !entry->entry.is_dir) {
    co_await Refused("No such folder");
    co_return;
  }
  cwd_ = entry->device_path;
  co_await Reply(fmt::format("250 Folder changed to {}.", cwd_));
}

awaitable<void> FTPSession::Cdup(std::string) { co_await Cwd(".."); }

awaitable<void> FTPSession::Size(std::string arg) {
  if (arg.empty()) {
    co_await Reply("501 Missing path.");
    co_return;
  }
  Result<VirtualEntry> entry = Lookup(arg);
  if (!entry) {
    co_await Refused(entry.error());
  } else {
    co_await Reply(fmt::format("213 {}", entry->entry.size));  // folders too, as the device
  }
}

awaitable<void> FTPSession::Mlst(std::string arg) {
  const bool current = arg.empty();
  Result<VirtualEntry> entry = Lookup(current ? cwd_ : arg);
  if (!entry) {
    // Before 3.15 a missing name was answered as a bad argument.
    std::string code = config_->options.firmware.AtLeast315() ? "550" : "501";
    co_await Reply(fmt::format("{} {}.", code, Capitalized(entry.error())));
    co_return;
  }
  std::string name = current ? cwd_ : arg;
  Facts form = current ? Facts::kMlstCurrent : Facts::kMlst;
  std::string facts = FTPFactsLine(entry->entry, name, form);
  co_await Reply(fmt::format("250- Listing {}\r\n{}\r\n250 End", name, facts));
}

awaitable<void> FTPSession::Mkd(std::string arg) {
  std::optional<fs::path> host = co_await ResolveWritable(arg, 553);
  if (!host) co_return;
  Status made = *host == storage_.root() ? Fail("already exists") : storage_.MakeFolder(*host);
  if (!made) {
    co_await Reply(fmt::format("553 {}.", Capitalized(made.error())));
    co_return;
  }
  // The device names the folder as the current one and the argument joined, whatever the
  // argument was.
  std::string shown = cwd_ == "/" ? "/" + arg : cwd_ + "/" + arg;
  co_await Reply(fmt::format("257 \"{}\" created.", shown));
}

awaitable<void> FTPSession::Dele(std::string arg) {
  std::optional<fs::path> host = co_await ResolveWritable(arg);
  if (!host) co_return;
  Status removed =
      *host == storage_.root() ? Fail("permission denied") : storage_.RemoveFile(*host);
  if (!removed) {
    co_await Refused(removed.error());
  } else {
    co_await Reply("250 File deleted.");
  }
}

awaitable<void> FTPSession::Rmd(std::string arg) {
  std::optional<fs::path> host = co_await ResolveWritable(arg);
  if (!host) co_return;
  Status removed =
      *host == storage_.root() ? Fail("permission denied") : storage_.RemoveFolder(*host);
  if (!removed) {
    co_await Refused(removed.error());
  } else {
    co_await Reply("250 Folder removed.");
  }
}

awaitable<void> FTPSession::Rnfr(std::string arg) {
  if (arg.empty()) {
    co_await Reply("501 Missing path.");
    co_return;
  }
  // The device takes the name without looking; RNTO finds out whether it exists.
  rename_from_ = arg;
  co_await Reply("350 Ready for the new name.");
}

awaitable<void> FTPSession::Rnto(std::string arg) {
  if (!rename_from_) {
    co_await Reply("503 RNFR first.");
    co_return;
  }
  if (arg.empty()) {
    co_await Reply("501 Missing path.");
    co_return;
  }
  std::string failure = RenameFailure(*std::exchange(rename_from_, std::nullopt), arg);
  if (failure.empty()) {
    co_await Reply("250 Rename successful.");
  } else {
    co_await Reply(fmt::format("450 {}.", Capitalized(failure)));
  }
}

std::string FTPSession::RenameFailure(const std::string& from_arg, const std::string& to_arg) {
  if (InsideImage(from_arg) || InsideImage(to_arg)) return "Disk images are read-only";
  Result<fs::path> source = storage_.Resolve(from_arg, cwd_);
  if (!source) return source.error();
  Result<fs::path> target = storage_.Resolve(to_arg, cwd_);
  if (!target) return target.error();
  fs::path to = *target;
  // A name that differs only in case finds the source itself; it is then renamed to the
  // new spelling.
  if (to == *source) to = to.parent_path() / platform::ToFsPath(LastElement(to_arg));
  if (to == storage_.root() || *source == storage_.root()) return "Permission denied";
  if (IsWithin(to, *source)) return "A folder cannot move into itself";
  Status moved = storage_.Move(*source, to);
  return moved ? "" : moved.error();
}

}  // namespace kelvo::sim
