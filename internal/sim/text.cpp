/*
 * Splits device paths into their last element and its extension, returning views into the caller's
 * string.
 */
#include "internal/sim/text.h"

namespace kelvo::sim {

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // A path without a slash is the name itself; "/USB0/" gives an empty name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // Only the last dot counts: "a.tar.gz" gives "gz", ".d64" gives "d64".
  return dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
}

}  // namespace kelvo::sim
