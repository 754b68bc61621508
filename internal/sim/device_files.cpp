/*
 * Resolves device paths to host paths through Storage and reads whole files, turning each failure
 * into the text the device's file system would give. LocateExisting is the shared first step;
 * ReadDeviceFile adds the folder, size and read checks.
 */
#include "internal/sim/device_files.h"

#include <fstream>
#include <system_error>

namespace kelvo::sim {
namespace {

namespace fs = std::filesystem;

// What the device's file system says about a path that names nothing.
std::string Missing(const fs::path& host) {
  std::error_code ec;
  // A missing name in an existing folder is a missing file; otherwise the folder itself is what is
  // missing.
  return fs::is_directory(host.parent_path(), ec) ? "FILE DOESN'T EXIST" : "PATH DOESN'T EXIST";
}

}  // namespace

Result<fs::path> LocateExisting(const Storage& storage, std::string_view path) {
  Result<fs::path> host = storage.Resolve(path);
  if (!host) return Fail("INVALID NAME");
  std::error_code ec;
  if (!fs::exists(*host, ec)) return Fail(Missing(*host));
  return host;
}

Result<std::string> ReadDeviceFile(const Storage& storage, std::string_view path) {
  Result<fs::path> host = LocateExisting(storage, path);
  if (!host) return tl::unexpected(host.error());
  std::error_code ec;
  if (fs::is_directory(*host, ec)) return Fail("ACCESS DENIED");
  const std::uintmax_t size = fs::file_size(*host, ec);
  if (ec) return Fail("DISK ERROR");
  // The size limit is checked before the buffer for the whole file is allocated.
  if (size > kMaxDeviceFileRead) return Fail("Out of memory");
  std::ifstream in(*host, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return Fail("DISK ERROR");
  return bytes;
}

}  // namespace kelvo::sim
