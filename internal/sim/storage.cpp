#include "internal/sim/storage.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "internal/platform/fs_path.h"
#include "internal/util/ascii.h"

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOutside = "path leads outside the storage";

// Characters no device file name holds (FAT forbids them); refusing them also keeps a
// Windows host from reading '\\' as a separator or "C:" as a drive.
bool ForbiddenChar(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
         std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
}

std::vector<std::string_view> SplitSlashes(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

Status CheckChars(std::string_view path, std::string_view allowed = {}) {
  for (char c : path) {
    if (ForbiddenChar(c) && allowed.find(c) == std::string_view::npos) {
      return Fail("invalid character in path");
    }
  }
  return {};
}

std::string ErrorText(const std::error_code& ec) { return ec.message(); }

// The entry of `dir` that `name` finds, as it is stored: the one spelled exactly so, else
// one that differs only in case. Empty when there is none.
// Whether the normalized device path is the staging folder of unfinished uploads or lies
// in it (in any case, as names compare).
bool IsStagingPath(std::string_view normal) {
  std::vector<std::string_view> parts = SplitSlashes(normal);
  return !parts.empty() && ToLowerAscii(parts.front()) == Storage::kStagingFolder;
}

fs::path FindStored(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  std::vector<fs::path> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string stored = platform::FromFsPath(it->path().filename());
    if (stored == name) return it->path();
    if (EqualsIgnoringAsciiCase(stored, name)) found.push_back(it->path());
  }
  // Several candidates differ only in case (possible on a case-sensitive host): take the
  // first by name so the choice does not depend on the directory's order.
  if (found.empty()) return {};
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

Result<Storage> Storage::Open(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return Fail(fmt::format("create {}: {}", platform::FromFsPath(root), ErrorText(ec)));
  fs::path real = fs::canonical(root, ec);
  if (ec) return Fail(fmt::format("open {}: {}", platform::FromFsPath(root), ErrorText(ec)));
  if (!fs::is_directory(real, ec)) {
    return Fail(fmt::format("open {}: not a folder", platform::FromFsPath(root)));
  }
  for (const char* drive : {"USB0", "SD"}) {
    fs::create_directory(real / drive, ec);
    if (ec || !fs::is_directory(real / drive)) {
      return Fail(fmt::format("create {}: {}", platform::FromFsPath(real / drive),
                              ec ? ErrorText(ec) : "not a folder"));
    }
  }
  return Storage(std::move(real));
}

std::string Storage::Normalize(std::string_view device_path, std::string_view cwd) {
  std::vector<std::string_view> parts;
  if (!device_path.starts_with('/')) parts = SplitSlashes(cwd);
  for (std::string_view part : SplitSlashes(device_path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // cwd may itself hold "." or ".." parts when a caller builds it by hand.
  std::vector<std::string_view> clean;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!clean.empty()) clean.pop_back();
      continue;
    }
    clean.push_back(part);
  }
  std::string out;
  for (std::string_view part : clean) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

bool Storage::Inside(const fs::path& path) const {
  auto [root_end, path_at] = std::mismatch(root_.begin(), root_.end(), path.begin(), path.end());
  return root_end == root_.end();
}

Status Storage::CheckReal(const fs::path& path) const {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return Fail(ErrorText(ec));
  if (!Inside(real)) return Fail(std::string(kOutside));
  // weakly_canonical reads a broken link as a name that does not exist yet; writing through
  // it would create its target, wherever that is.
  fs::path walked = root_;
  for (const fs::path& part : path.lexically_relative(root_)) {
    walked /= part;
    if (fs::exists(fs::status(walked, ec))) continue;
    if (fs::is_symlink(fs::symlink_status(walked, ec))) return Fail(std::string(kOutside));
    break;
  }
  return {};
}

Result<fs::path> Storage::Resolve(std::string_view device_path, std::string_view cwd) const {
  if (Status ok = CheckChars(device_path); !ok) return tl::unexpected(ok.error());
  if (Status ok = CheckChars(cwd); !ok) return tl::unexpected(ok.error());
  fs::path host = root_;
  bool exists = true;  // whether `host` exists so far; below a missing name nothing does
  const std::string normal = Normalize(device_path, cwd);
  if (IsStagingPath(normal)) return Fail("no such file or folder");
  for (std::string_view part : SplitSlashes(normal)) {
    // The folder is read even when the name exists as written: a host whose file system
    // ignores case (Windows) finds "A.PRG" for "a.prg", and the stored name is what counts.
    if (exists) {
      fs::path stored = FindStored(host, part);
      if (!stored.empty()) {
        host = std::move(stored);
        continue;
      }
      exists = false;
    }
    host /= platform::ToFsPath(part);
  }
  if (Status real = CheckReal(host); !real) return tl::unexpected(real.error());
  return host;
}

Result<std::string> Storage::DevicePath(const fs::path& host_path) const {
  fs::path normal = host_path.lexically_normal();
  if (!Inside(normal)) return Fail(std::string(kOutside));
  std::string out;
  for (const fs::path& part : normal.lexically_relative(root_)) {
    std::string name = platform::FromFsPath(part);
    if (name.empty() || name == ".") continue;
    out += '/';
    out += name;
  }
  return out.empty() ? "/" : out;
}

namespace {

// Fills in what `path` is; false for a missing path and for anything but a file or folder.
bool Describe(const fs::path& path, StorageEntry& entry) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec) return false;
  if (fs::is_directory(status)) {
    entry.is_dir = true;
  } else if (fs::is_regular_file(status)) {
    entry.size = static_cast<std::uint64_t>(fs::file_size(path, ec));
    if (ec) return false;
  } else {
    return false;
  }
  fs::file_time_type written = fs::last_write_time(path, ec);
  if (!ec) {
    entry.modified = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
  }
  return true;
}

}  // namespace

Result<StorageEntry> Storage::Stat(std::string_view device_path, std::string_view cwd) const {
  Result<fs::path> host = Resolve(device_path, cwd);
  if (!host) return tl::unexpected(host.error());
  StorageEntry entry;
  if (*host != root_) entry.name = platform::FromFsPath(host->filename());
  if (!Describe(*host, entry)) return Fail("no such file or folder");
  return entry;
}

Result<std::vector<StorageEntry>> Storage::List(std::string_view device_dir,
                                                std::string_view cwd) const {
  Result<fs::path> dir = Resolve(device_dir, cwd);
  if (!dir) return tl::unexpected(dir.error());
  std::error_code ec;
  fs::file_status status = fs::status(*dir, ec);
  if (!fs::exists(status)) return Fail("no such folder");
  if (!fs::is_directory(status)) return Fail("not a folder");
  fs::directory_iterator it(*dir, ec);
  if (ec) return Fail(ErrorText(ec));

  std::vector<StorageEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Fail(ErrorText(ec));
    StorageEntry entry;
    entry.name = platform::FromFsPath(it->path().filename());
    // A name that no device path can reach (and that would break a listing line) is hidden.
    if (!CheckChars(entry.name)) continue;
    if (*dir == root_ && IsStagingPath("/" + entry.name)) continue;
    std::error_code entry_ec;
    if (it->is_symlink(entry_ec) && !CheckReal(it->path())) continue;
    if (!Describe(it->path(), entry)) continue;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const StorageEntry& a, const StorageEntry& b) { return a.name < b.name; });
  return entries;
}

bool Storage::WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the last '*' seen absorbs one more character
  // whenever the rest fails to match.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || ToLowerAscii(pattern[p]) == ToLowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<std::vector<std::string>> Storage::Match(std::string_view pattern,
                                                std::string_view cwd) const {
  if (Status ok = CheckChars(pattern, "*?"); !ok) return tl::unexpected(ok.error());
  std::string full = Normalize(pattern, cwd);
  std::size_t slash = full.rfind('/');
  std::string folder = slash == 0 ? "/" : full.substr(0, slash);
  std::string last = full.substr(slash + 1);
  if (folder.find_first_of("*?") != std::string::npos) {
    return Fail("wildcards are allowed only in the last element of a path");
  }
  std::vector<std::string> matches;
  if (last.find_first_of("*?") == std::string::npos) {
    Result<fs::path> host = Resolve(full);
    if (!host) return tl::unexpected(host.error());
    std::error_code ec;
    if (!fs::exists(fs::status(*host, ec))) return matches;
    Result<std::string> device = DevicePath(*host);
    if (!device) return tl::unexpected(device.error());
    matches.push_back(std::move(*device));
    return matches;
  }
  Result<fs::path> host_folder = Resolve(folder);
  if (!host_folder) return tl::unexpected(host_folder.error());
  Result<std::string> device_folder = DevicePath(*host_folder);
  if (!device_folder) return tl::unexpected(device_folder.error());
  Result<std::vector<StorageEntry>> entries = List(*device_folder);
  if (!entries) return tl::unexpected(entries.error());
  std::string prefix = *device_folder == "/" ? "/" : *device_folder + "/";
  for (const StorageEntry& entry : *entries) {
    if (WildcardMatch(last, entry.name)) matches.push_back(prefix + entry.name);
  }
  return matches;
}

}  // namespace kelvo::sim
