#pragma once

// Our paths are UTF-8 text; std::filesystem wants its own path type. Going through
// char8_t keeps the bytes intact on every system (a plain std::string would be read in
// the Windows ANSI code page). On Windows the conversion to and from UTF-16 is our own:
// the library's throws on text that is not valid UTF-8 (or on a file name with a lone
// surrogate, which Windows allows), and a path must never end the program.

#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "internal/platform/utf16.h"
#endif

namespace kelvo::platform {

#ifdef _WIN32
inline std::filesystem::path ToFsPath(std::string_view utf8) {
  const std::u16string wide = UTF16FromUTF8(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

inline std::string FromFsPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return UTF8FromUTF16(std::u16string(wide.begin(), wide.end()));
}
#else
inline std::filesystem::path ToFsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string FromFsPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
#endif

}  // namespace kelvo::platform
