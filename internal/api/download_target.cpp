/*
 * Sends download bytes either to a file written atomically or, for "-", to standard output. Open
 * chooses between them by leaving file_ empty for standard output. Write forwards to the file or
 * writes to standard output. Finish commits the file and does nothing for standard output, so
 * callers must end with Finish for a file to take its place.
 */
#include "internal/api/download_target.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/platform/console.h"

namespace kelvo::api {

Result<DownloadTarget> DownloadTarget::Open(std::string_view local_path, platform::LinkRule links) {
  DownloadTarget target;
  if (local_path == kStandardStream) return target;
  Result<platform::AtomicFileWriter> file =
      platform::AtomicFileWriter::Open(std::string(local_path), links);
  if (!file) return tl::unexpected(file.error());
  target.file_.emplace(std::move(*file));
  return target;
}

Status DownloadTarget::Write(std::string_view data) {
  if (file_) return file_->Write(data);
  // errno is cleared first, so that the check below sees only what this write set.
  errno = 0;
  if (!platform::WriteStdoutBytes(data)) {
    // A closed pipe gives kReaderGone, so callers can end quietly instead of reporting a failure.
    if (errno == EPIPE) return Fail(std::string(kReaderGone));
    return Fail(fmt::format("write standard output: {}", std::strerror(errno)));
  }
  return {};
}

Status DownloadTarget::Finish() {
  if (file_) return file_->Commit();
  return {};
}

}  // namespace kelvo::api
