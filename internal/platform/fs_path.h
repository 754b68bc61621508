#pragma once

// Our paths are UTF-8 text; std::filesystem wants its own path type. Going through
// char8_t keeps the bytes intact on every system (a plain std::string would be read in
// the Windows ANSI code page).

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo::platform {

inline std::filesystem::path ToFsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string FromFsPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kelvo::platform
