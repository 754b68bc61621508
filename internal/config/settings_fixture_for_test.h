#pragma once

// Test fixture: a fresh home directory and working directory, with every KELVO_ variable
// unset; the environment and the working directory are restored afterwards.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "internal/platform/scratch_for_test.h"

namespace kelvo::config {

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    std::filesystem::create_directories(dir_.Sub("home"));
    std::filesystem::create_directories(dir_.Sub("work"));
    cwd_.emplace(work());
    Set(platform::testing::kHomeVariable, home());
    // Windows falls back to these when the profile variable is unset.
    Set("HOMEDRIVE", std::nullopt);
    Set("HOMEPATH", std::nullopt);
    for (const char* name : {"KELVO_HOST", "KELVO_PORT", "KELVO_VERBOSE", "KELVO_JSON",
                             "KELVO_PASSWORD", "KELVO_FTP_PORT", "KELVO_DEVICE"}) {
      Set(name, std::nullopt);
    }
  }

  std::string home() const { return dir_.Sub("home"); }
  std::string work() const { return dir_.Sub("work"); }
  std::string HomeConfigDir() const { return dir_.Sub("home/.config/kelvo"); }
  std::string HomeConfigFile() const { return dir_.Sub("home/.config/kelvo/config.toml"); }
  // How the program says that it cannot tell the home folder.
  static std::string NoHomeError() {
    return platform::kNativePathRules == platform::PathRules::kWindows
               ? "%USERPROFILE% is not defined"
               : "$HOME is not defined";
  }

  // Sets (or with nullopt unsets) a variable for the rest of the test.
  void Set(const std::string& name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<platform::testing::ScopedEnv>(name, std::move(value)));
  }

  // Writes a file below the home's configuration folder or the working directory.
  std::string WriteHomeConfig(const std::string& name, const std::string& content) {
    return dir_.Write("home/.config/kelvo/" + name, content);
  }
  std::string WriteWorkConfig(const std::string& name, const std::string& content) {
    return dir_.Write("work/" + name, content);
  }

 private:
  platform::testing::ScratchDir dir_;
  std::optional<platform::testing::ScopedCwd> cwd_;
  std::vector<std::unique_ptr<platform::testing::ScopedEnv>> env_;
};

}  // namespace kelvo::config
