#include "internal/platform/env.h"

#include <cstdlib>
#include <system_error>

#include "internal/platform/fs_path.h"

namespace kelvo::platform {

std::optional<std::string> LookupEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<std::string> CurrentDir() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return Wrap("cannot determine the working directory", ec.message());
  return FromFsPath(cwd);
}

}  // namespace kelvo::platform
