// A device listing turned into the entries of a folder download or removal: the names come
// from the device and become local paths, so none may leave the folder being copied.
//
// Input: a first byte choosing the form (odd: MLSD, even: LIST), then the listing's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/files_ftp_tree.h"
#include "internal/api/files_ftp_tree_internal.h"
#include "internal/ftp/listing.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "tree_listing_fuzz: %s\n", what);
  std::abort();
}

// `path` is one plain name below `folder` (joined with '/').
void CheckChild(const std::string& path, std::string_view folder) {
  Check(path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/',
        "a path outside its folder");
  const std::string_view name = std::string_view(path).substr(folder.size() + 1);
  Check(name != "." && name != "..", "a path that climbs");
  Check(name.find_first_of(std::string_view("/\\\0\r\n", 5)) == std::string_view::npos,
        "a name with a separator or line break");
}

void CheckPlaces(const std::vector<kelvo::api::TreeFile>& places) {
  for (const kelvo::api::TreeFile& place : places) {
    CheckChild(place.local, "out/g");
    CheckChild(place.remote, "/SD/g");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool mlsd = (data[0] & 1) != 0;
  const std::string_view listing(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<kelvo::ftp::Entry> entries = kelvo::ftp::ParseListing(listing, mlsd);
  const std::size_t listed = entries.size();
  for (const kelvo::ftp::Entry& entry : entries) {
    if (!kelvo::api::UnstorableName(entry.name)) {
      Check(entry.name.find_first_of("/\\:*?\"<>|") == std::string::npos,
            "a name the device cannot store was accepted");
    }
  }
  kelvo::api::TreePlan plan;
  const std::vector<kelvo::api::TreeFile> folders =
      kelvo::api::internal::AddListedEntries("/SD/g", "g", "out/g", std::move(entries), plan);
  CheckPlaces(plan.files);
  CheckPlaces(plan.folders);
  Check(folders.size() == plan.folders.size(), "a listed folder not kept for listing");
  Check(
      plan.files.size() + plan.folders.size() + plan.skipped.size() + plan.refused.size() <= listed,
      "more entries planned than listed");
  std::uint64_t bytes = 0;
  for (const kelvo::api::TreeFile& file : plan.files) bytes += file.size;
  Check(bytes == plan.bytes, "the byte total disagrees with the files");
  return 0;
}
