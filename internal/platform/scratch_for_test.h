#pragma once

// Test helpers: a fresh folder removed with all its content afterwards, and scoped changes
// to the environment, the working directory and the umask that are undone afterwards.

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "internal/platform/env.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/path_rules.h"

#ifdef _WIN32
#include <windows.h>

#include "internal/platform/utf16.h"
#else
#include <unistd.h>
#endif

namespace kelvo::platform::testing {

class ScratchDir {
 public:
  ScratchDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("kelvo-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = FromFsPath(candidate);
    }
    EXPECT_FALSE(path_.empty()) << "cannot create a scratch folder in " << base;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(ToFsPath(path_), ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` (written with '/') inside the folder, in the system's own form.
  std::string Sub(const std::string& relative) const { return JoinPath({path_, relative}); }

  // Writes `content` to the file at `relative`, creating its folders.
  std::string Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = ToFsPath(Sub(relative));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return Sub(relative);
  }

 private:
  std::string path_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(ToFsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The permission bits that ModeOf shows for a file or folder made with `mode` (umask
// applied): Windows keeps only whether a file may be written and shows that for everyone,
// and shows every folder as open to all.
inline int ShownMode(int mode, bool folder = false) {
#ifdef _WIN32
  if (folder) return 0777;
  return (mode & 0200) != 0 ? 0666 : 0444;
#else
  (void)folder;
  return mode;
#endif
}

// Symbolic links need a privilege on Windows that ordinary users lack.
#ifdef _WIN32
inline constexpr bool kSymlinks = false;
#else
inline constexpr bool kSymlinks = true;
#endif

// The variables that name the system's temporary folder and the user's home folder.
#ifdef _WIN32
inline constexpr const char* kTempDirVariable = "TMP";
inline constexpr const char* kHomeVariable = "USERPROFILE";
#else
inline constexpr const char* kTempDirVariable = "TMPDIR";
inline constexpr const char* kHomeVariable = "HOME";
#endif

inline int ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<int>(st.st_mode & 07777);
}

// Sets the variable, or unsets it when `value` is nullopt. Windows keeps the variables
// that LookupEnv reads in the process's own UTF-16 block, so they are changed there.
inline void SetEnvForTest(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::u16string wide_name = UTF16FromUTF8(name);
  const std::u16string wide_value = UTF16FromUTF8(value.value_or(""));
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide_name.c_str()),
                          value ? reinterpret_cast<const wchar_t*>(wide_value.c_str()) : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), saved_(LookupEnv(name_)) {
    SetEnvForTest(name_, value);
  }
  ~ScopedEnv() { SetEnvForTest(name_, saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& path) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(ToFsPath(path));
  }
  ~ScopedCwd() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path saved_;
};

// Windows has no umask that matters here: files get a read-only flag, not mode bits.
#ifdef _WIN32
class ScopedUmask {
 public:
  explicit ScopedUmask(int /*mask*/) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
};
#else
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};
#endif

}  // namespace kelvo::platform::testing
