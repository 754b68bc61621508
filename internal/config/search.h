#pragma once

// Where the configuration file may be: a list of folders, and in each a list of names.

#include <optional>
#include <string>
#include <vector>

namespace kelvo::config {

// `.config/kelvo` inside `home`.
std::string ConfigDirIn(const std::string& home);

// The folders to search, in order: `.config/kelvo` in the home directory (left out when
// the home is unknown), then the working directory; both absolute, no folder twice.
std::vector<std::string> SearchFolders(const std::optional<std::string>& home,
                                       const std::optional<std::string>& cwd);

// The thirteen names tried in each folder, in order: "config" with each extension that a
// settings file commonly has, then "config" bare.
const std::vector<std::string>& CandidateNames();

// The first candidate, folder by folder, that exists and is not a folder; nullopt when
// there is none. A candidate whose status cannot be read counts as absent.
std::optional<std::string> FindConfigFile(const std::vector<std::string>& folders);

}  // namespace kelvo::config
