// Shell completion of paths on the device. The device is asked for the folder the word is in
// while the user waits, so a device that does not answer at once gets nothing offered rather
// than a stalled shell.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/kelvo/app.h"
#include "internal/api/files_ftp_images.h"
#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

// The entries of the folder `word` ends in whose names begin with what follows its last "/",
// in any case (the device's file systems ignore it), each as the whole path.
std::vector<std::string> FolderEntries(std::string_view word) {
  const std::string folder(word.substr(0, word.rfind('/') + 1));
  const std::string_view stem = word.substr(folder.size());
  if (api::UnsafeFTPPath(folder)) return {};
  std::optional<api::Client> device = QuickDevice(kCompletionLimit);
  if (!device) return {};
  // A busy server is not waited for: the user is waiting at the prompt.
  device->BusyPauses = std::vector<std::chrono::milliseconds>{};
  Result<std::vector<api::FileEntry>> entries = api::ReaderFor(*device, folder).FTPList(folder);
  if (!entries) return {};
  std::vector<std::string> paths;
  for (const api::FileEntry& entry : *entries) {
    if (entry.Name.size() < stem.size() || entry.Name == "." || entry.Name == ".." ||
        !EqualsIgnoringAsciiCase(std::string_view(entry.Name).substr(0, stem.size()), stem)) {
      continue;
    }
    paths.push_back(folder + entry.Name + (entry.IsDir ? "/" : ""));
  }
  return paths;
}

}  // namespace

cli::ValueCompletion DevicePaths(bool or_local_file) {
  return cli::Searched(
      [or_local_file](const std::vector<std::string>&,
                      std::string_view word) -> std::optional<std::vector<std::string>> {
        if (word.starts_with('/')) return FolderEntries(word);
        if (or_local_file) return std::nullopt;
        // Every device path starts at the top: offer its first "/".
        if (word.empty()) return FolderEntries("/");
        return std::vector<std::string>{};
      });
}

}  // namespace kelvo::app
