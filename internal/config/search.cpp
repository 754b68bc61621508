/*
 * Builds the ordered list of folders that Load searches for its configuration file, and picks the
 * first usable candidate in them. SearchFolders puts the home config folder before the working
 * directory. FindConfigFile walks each folder through CandidateNames in order. As a result, any
 * candidate in the home folder beats every candidate in the working directory, and within a folder
 * an earlier name beats a later one.
 */
#include "internal/config/search.h"

#include <algorithm>

#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/path_rules.h"

namespace kelvo::config {

std::string ConfigDirIn(const std::string& home) {
  return platform::JoinPath({home, ".config", "kelvo"});
}

std::vector<std::string> SearchFolders(const std::optional<std::string>& home,
                                       const std::optional<std::string>& cwd) {
  std::vector<std::string> folders;
  auto add = [&folders, &cwd](std::string folder) {
    // A relative folder is anchored at cwd, and without a cwd it is dropped. For example, home
    // "relative" with cwd "/work" becomes "/work/relative/.config/kelvo".
    if (!platform::ToFsPath(folder).is_absolute()) {
      if (!cwd) return;
      folder = platform::JoinPath({*cwd, folder});
    }
    // Folders are compared after joining, so a working directory equal to the home config folder
    // is listed once.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  };
  if (home) add(ConfigDirIn(*home));
  // Joining a single part still normalizes it: "/work/" comes out as "/work".
  if (cwd) add(platform::JoinPath({*cwd}));
  return folders;
}

const std::vector<std::string>& CandidateNames() {
  static const std::vector<std::string> kNames = {
      "config.json",  "config.toml", "config.yaml", "config.yml",    "config.properties",
      "config.props", "config.prop", "config.hcl",  "config.tfvars", "config.dotenv",
      "config.env",   "config.ini",  "config",
  };
  return kNames;
}

std::optional<std::string> FindConfigFile(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    for (const std::string& name : CandidateNames()) {
      std::string path = platform::JoinPath({folder, name});
      Result<platform::FileInfo> info = platform::FileStatus(path);
      // A status that cannot be read skips this name instead of failing the whole search.
      if (!info) continue;
      if (info->kind == platform::FileKind::kNotFound ||
          info->kind == platform::FileKind::kDirectory) {
        continue;
      }
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::config
