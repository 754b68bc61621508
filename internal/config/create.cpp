#include "internal/config/config.h"

#include "internal/config/search.h"
#include "internal/platform/file_io.h"
#include "internal/platform/file_status.h"
#include "internal/platform/home.h"
#include "internal/platform/path_rules.h"

namespace kelvo::config {
namespace {

constexpr int kDirMode = 0755;
constexpr int kFileMode = 0600;  // it may come to hold the password

}  // namespace

std::string GetConfigPath() {
  Result<std::string> home = platform::HomeDir();
  if (!home) return "";
  return platform::JoinPath({ConfigDirIn(*home), "config.toml"});
}

Status CreateDefaultConfig() {
  Result<std::string> home = platform::HomeDir();
  if (!home) return Wrap("failed to get home directory", home.error());
  const std::string dir = ConfigDirIn(*home);
  const std::string path = platform::JoinPath({dir, "config.toml"});

  Result<platform::FileInfo> info = platform::FileStatus(path);
  if (info && info->kind != platform::FileKind::kNotFound) {
    return Fail("config file already exists at: " + path +
                " (to start afresh, remove or rename it, then run config init again)");
  }
  Status made = platform::MakeDirs(dir, kDirMode);
  if (!made) return Wrap("failed to create config directory", made.error());
  // Created exclusively, so a file that appeared since the check above is not replaced.
  Status written = platform::WriteNewFile(path, kDefaultConfigContent, kFileMode);
  if (!written) return Wrap("failed to write config file", written.error());
  return {};
}

}  // namespace kelvo::config
