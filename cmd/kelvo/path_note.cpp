#include "cmd/kelvo/path_note.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "internal/api/files_ftp_exists.h"
#include "internal/api/files_ftp_images.h"

namespace kelvo::app {
namespace {

// The look-up only adds to an error already certain: a device slow to answer it must not
// hold that error back for the whole network limit.
constexpr std::chrono::milliseconds kLookUpLimit{3000};

}  // namespace

std::optional<std::string> MissingPathNote(std::string_view path) {
  api::Client reader = api::ReaderFor(Device(), path);
  reader.Timeout = std::min(reader.Timeout, kLookUpLimit);
  Result<bool> exists = api::FTPExists(reader, path);
  if (exists && !*exists) return fmt::format("{} does not exist on the device", path);
  return std::nullopt;
}

std::vector<std::string> WithMissingPathNote(std::vector<std::string> errors,
                                             std::string_view path) {
  if (std::optional<std::string> note = MissingPathNote(path)) errors.push_back(std::move(*note));
  return errors;
}

}  // namespace kelvo::app
