#pragma once

// Errors are values: an operation that can fail returns Result<T>, whose error is the
// message text. Each layer wraps the inner text with a short lower-case prefix
// ("failed to open file: " + inner).

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace kelvo {

template <typename T>
using Result = tl::expected<T, std::string>;

// Result<void> for operations that only succeed or fail.
using Status = tl::expected<void, std::string>;

inline tl::unexpected<std::string> Fail(std::string message) {
  return tl::unexpected<std::string>(std::move(message));
}

// Wrap("failed to open file", "No such file or directory")
//   -> "failed to open file: No such file or directory".
inline tl::unexpected<std::string> Wrap(std::string_view prefix, std::string_view inner) {
  std::string message(prefix);
  message += ": ";
  message += inner;
  return tl::unexpected<std::string>(std::move(message));
}

}  // namespace kelvo
