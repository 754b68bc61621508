// One file of a folder job on a connection already logged in: stored, retrieved or read
// back and compared. The single-file commands open a connection per file; these share one.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/api/download_target.h"
#include "internal/api/files_ftp_internal.h"
#include "internal/api/files_ftp_store.h"
#include "internal/api/files_ftp_tree.h"
#include "internal/api/files_ftp_tree_internal.h"
#include "internal/api/upload_source.h"
#include "internal/platform/file_io.h"
#include "internal/platform/fs_path.h"

namespace kelvo::api {
namespace {

// Each side of the comparison gets a buffer of this size, allocated once per CompareCopy call; the
// device chunk read into one of them sets how many local bytes are read to match it.
constexpr std::size_t kCompareChunk = 256 * 1024;

// FileFinished on every way out of a file.
class TreeFileScope {
 public:
  TreeFileScope(TransferObserver* observer, std::string_view name,
                std::optional<std::uint64_t> size)
      : observer_(observer) {
    if (observer_ != nullptr) observer_->FileStarted(name, size);
  }
  ~TreeFileScope() {
    if (observer_ != nullptr) observer_->FileFinished();
  }
  TreeFileScope(const TreeFileScope&) = delete;
  TreeFileScope& operator=(const TreeFileScope&) = delete;
  // Callers pass the running total for the file (source->read() or received), not the bytes of the
  // latest read.
  void Moved(std::uint64_t bytes) const {
    if (observer_ != nullptr) observer_->Moved(bytes);
  }

 private:
  TransferObserver* observer_;
};

// Fills `buffer` from `source` as far as it goes; fewer bytes only at its end.
Result<std::size_t> ReadFull(UploadSource& source, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    Result<std::size_t> n = source.Read(buffer.data() + filled, buffer.size() - filled);
    if (!n) return n;
    if (*n == 0) break;
    filled += *n;
  }
  return filled;
}

// `detail` is appended right after the offset, so it is empty or starts with a space. For example,
// ("a.prg", "/SD/a.prg", 300, "") gives "verify failed: /SD/a.prg differs from a.prg at offset
// 300"; VerifyUpload recognises a mismatch by this wording.
std::string Mismatch(std::string_view local, std::string_view shown, std::uint64_t offset,
                     std::string_view detail) {
  return fmt::format("verify failed: {} differs from {} at offset {}{}", shown, local, offset,
                     detail);
}

}  // namespace

namespace internal {

Result<std::uint64_t> StoreTreeFile(ftp::Conn& conn, const TreeFile& file, bool verify,
                                    TransferObserver* observer) {
  Result<UploadSource> source = UploadSource::Open(file.local);
  if (!source) return Wrap("failed to open local file", source.error());
  TreeFileScope scope(observer, file.relative, source->size());
  StoreRequest request{
      .remote = file.remote,
      .source =
          [&](std::span<char> buffer) {
            Result<std::size_t> n = source->Read(buffer.data(), buffer.size());
            if (n) scope.Moved(source->read());
            return n;
          },
      .sent = [&] { return source->read(); },
      .check = {},
  };
  if (verify) {
    // The check compares the local file with whatever path StoreReplacing passes as `stored`, over
    // the same connection; it captures conn and file by reference, which stay alive for the
    // StoreReplacing call.
    request.check = [&](std::string_view stored) {
      return CompareCopy(conn, file.local, stored,
                         fmt::format("the copy stored for {}", file.remote));
    };
  }
  Status stored = StoreReplacing(conn, request);
  if (!stored)
    return UploadFailure(fmt::format("FTP upload of {} failed", file.remote), stored.error());
  return source->read();
}

// Retr comes first so the observer can be given the size the server announced. Close is checked,
// then the length, and only then is Finish called, so a failed or short transfer never reaches
// Finish.
Status RetrieveTreeFile(ftp::Conn& conn, const TreeFile& file, std::vector<char>& buffer,
                        TransferObserver* observer) {
  Result<std::unique_ptr<ftp::Transfer>> transfer = conn.Retr(file.remote);
  if (!transfer) {
    return Wrap(fmt::format("FTP download of {} failed", file.remote), transfer.error());
  }
  TreeFileScope scope(observer, file.relative, (*transfer)->announced_size());
  Result<DownloadTarget> target = DownloadTarget::Open(file.local, platform::LinkRule::kRefuse);
  if (!target) return Wrap("failed to create local file", target.error());
  std::uint64_t received = 0;
  for (;;) {
    Result<std::size_t> n = (*transfer)->Read(buffer);
    if (!n) return Wrap(fmt::format("FTP download of {} failed", file.remote), n.error());
    if (*n == 0) break;
    received += *n;
    scope.Moved(received);
    if (Status written = target->Write(std::string_view(buffer.data(), *n)); !written) {
      return Wrap("failed to write file", written.error());
    }
  }
  if (Status closed = (*transfer)->Close(); !closed) {
    return Wrap(fmt::format("FTP download of {} failed", file.remote), closed.error());
  }
  // Some servers answer 226 however the transfer went; the size they announced tells.
  std::optional<std::uint64_t> announced = (*transfer)->announced_size();
  // Only a shortfall counts: announced 1000 and received 600 fails, while receiving more than
  // announced, or no announced size at all, passes.
  if (announced && received < *announced) {
    return Fail(
        fmt::format("FTP download of {} failed: the transfer ended after {} of the {} "
                    "bytes announced",
                    file.remote, received, *announced));
  }
  if (Status finished = target->Finish(); !finished) {
    return Wrap("failed to write file", finished.error());
  }
  return {};
}

// Each device chunk of n bytes is matched against exactly n local bytes read with ReadFull, so
// both sides stay at the same offset. A chunk of 4096 at offset 8192 that differs at index 10
// reports offset 8202.
Status CompareCopy(ftp::Conn& conn, std::string_view local_path, std::string_view remote_path,
                   std::string_view shown) {
  Result<UploadSource> source = UploadSource::Open(local_path);
  if (!source) return Wrap("failed to open local file", source.error());
  Result<std::unique_ptr<ftp::Transfer>> transfer = conn.Retr(remote_path);
  if (!transfer) {
    return Wrap(fmt::format("verify failed: reading {} back failed", shown), transfer.error());
  }
  std::vector<char> remote(kCompareChunk);
  std::vector<char> local(kCompareChunk);
  std::uint64_t offset = 0;
  for (;;) {
    Result<std::size_t> n = (*transfer)->Read(remote);
    if (!n) return Wrap(fmt::format("verify failed: reading {} back failed", shown), n.error());
    if (*n == 0) break;
    Result<std::size_t> m = ReadFull(*source, std::span<char>(local.data(), *n));
    if (!m) return Wrap("verify failed", m.error());
    // Only the first *m bytes are compared; local holds at least that many, since *n is at most
    // kCompareChunk.
    const auto [at, unused] = std::mismatch(remote.begin(), remote.begin() + *m, local.begin());
    const std::uint64_t same = static_cast<std::uint64_t>(at - remote.begin());
    // A byte difference inside the common part is reported before any difference in length.
    if (same < *m) return Fail(Mismatch(local_path, shown, offset + same, ""));
    if (*m < *n) {
      return Fail(Mismatch(local_path, shown, offset + *m,
                           fmt::format(" (the local file ends there, the copy is longer)")));
    }
    offset += *n;
  }
  // Close is checked before the local tail is probed, so a transfer that failed at its end is
  // reported as a read failure rather than as a shorter copy.
  if (Status closed = (*transfer)->Close(); !closed) {
    return Wrap(fmt::format("verify failed: reading {} back failed", shown), closed.error());
  }
  // One more local byte after the device copy ended means the local file is longer; zero bytes
  // means both ended at `offset`.
  char extra = 0;
  Result<std::size_t> more = ReadFull(*source, std::span<char>(&extra, 1));
  if (!more) return Wrap("verify failed", more.error());
  if (*more != 0) {
    return Fail(Mismatch(local_path, shown, offset,
                         fmt::format(" (the copy ends there, the local file is longer)")));
  }
  return {};
}

}  // namespace internal

// Dials its own connection for the check. The note about the bad copy is added only when the
// message has the mismatch wording from Mismatch; open, read and close failures come back
// unchanged.
Status VerifyUpload(const Client& client, std::string_view local_path,
                    std::string_view remote_path) {
  Result<std::unique_ptr<ftp::Conn>> conn = internal::DialFTP(client);
  if (!conn) return tl::unexpected(conn.error());
  Status same = internal::CompareCopy(**conn, local_path, remote_path, remote_path);
  if (!same && same.error().starts_with("verify failed: ") &&
      same.error().find(" differs from ") != std::string::npos) {
    return Fail(fmt::format("{}; the bad copy is left in place at {}", same.error(), remote_path));
  }
  return same;
}

}  // namespace kelvo::api
