#include "internal/config/keys.h"

#include <algorithm>
#include <vector>

namespace kelvo::config {
namespace {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string_view NearestKey(std::string_view key, std::span<const std::string_view> known) {
  std::string_view nearest = known.front();
  for (std::string_view candidate : known) {
    if (EditDistance(key, candidate) < EditDistance(key, nearest)) nearest = candidate;
  }
  // A slip of a letter or two names the key best ("hots", "ftpport"); past that, a word of
  // three letters or more inside a key does ("device" is default_device, not verbose).
  if (EditDistance(key, nearest) <= 2 || key.size() < 3) return nearest;
  for (std::string_view candidate : known) {
    if (candidate.find(key) != std::string_view::npos ||
        key.find(candidate) != std::string_view::npos) {
      return candidate;
    }
  }
  return nearest;
}

}  // namespace kelvo::config
