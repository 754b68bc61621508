#include "internal/platform/env.h"

#include <cstdlib>
#include <system_error>

#include "internal/platform/fs_path.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs windows.h first
// clang-format on

#include <memory>

#include "internal/platform/utf16.h"

namespace kelvo::platform {
namespace {

std::string FromWide(const wchar_t* text) {
  return UTF8FromUTF16(reinterpret_cast<const char16_t*>(text));
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                     &LocalFree);
  // Both parsers split the same line by almost the same rules; should they ever disagree
  // on the number of words, the C runtime's words are the ones the shell meant.
  if (wide != nullptr && count == argc) {
    std::vector<std::string> words;
    for (int i = 1; i < count; ++i) words.push_back(FromWide(wide.get()[i]));
    return words;
  }
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// From the process's own block rather than the C runtime's copy, which a program with a
// narrow main() keeps in the ANSI code page.
std::optional<std::string> LookupEnv(const std::string& name) {
  const std::u16string wide_name = UTF16FromUTF8(name);
  const auto* key = reinterpret_cast<const wchar_t*>(wide_name.c_str());
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(key, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return FromWide(value.c_str());
    }
    value.resize(length);  // the size needed, its terminating zero included
  }
}

}  // namespace kelvo::platform
#else
namespace kelvo::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> LookupEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace kelvo::platform
#endif

namespace kelvo::platform {

Result<std::string> CurrentDir() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return Wrap("cannot determine the working directory", ec.message());
  return FromFsPath(cwd);
}

}  // namespace kelvo::platform
