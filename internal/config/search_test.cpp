/*
 * Checks the search order used to find the configuration file. One test covers the folder list
 * built from home and working directory, including relative homes, trailing slashes and
 * duplicates. One checks the fixed name list. The rest check which file FindConfigFile returns as
 * files, folders and links appear in a scratch directory.
 */
#include "internal/config/search.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "internal/platform/path_rules.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::config {
namespace {

using platform::testing::ScratchDir;
using Folders = std::vector<std::string>;

TEST(SearchFoldersTest, HomeFolderFirstThenWorkingDirectory) {
  // The expected paths are written with '/' separators, so these cases run only under POSIX path
  // rules.
  if (platform::kNativePathRules != platform::PathRules::kPosix) {
    GTEST_SKIP() << "written with POSIX paths; the Windows joins are tested with the path rules";
  }
  EXPECT_EQ(SearchFolders("/home/me", "/work"), (Folders{"/home/me/.config/kelvo", "/work"}));
  // Trailing slashes disappear in the join, so both spellings give the same folders.
  EXPECT_EQ(SearchFolders("/home/me/", "/work/"), (Folders{"/home/me/.config/kelvo", "/work"}));
  EXPECT_EQ(SearchFolders(std::nullopt, "/work"), (Folders{"/work"}));
  EXPECT_EQ(SearchFolders("/home/me", std::nullopt), (Folders{"/home/me/.config/kelvo"}));
  // A relative home is resolved against the working directory before `.config/kelvo` is placed
  // under it.
  EXPECT_EQ(SearchFolders("relative", "/work"), (Folders{"/work/relative/.config/kelvo", "/work"}));
}

TEST(SearchFoldersTest, NoFolderTwice) {
  if (platform::kNativePathRules != platform::PathRules::kPosix) {
    GTEST_SKIP() << "written with POSIX paths; the Windows joins are tested with the path rules";
  }
  // The working directory here is the home config folder itself, so the list keeps a single entry.
  // This holds with trailing slashes too.
  EXPECT_EQ(SearchFolders("/home/me", "/home/me/.config/kelvo"),
            (Folders{"/home/me/.config/kelvo"}));
  EXPECT_EQ(SearchFolders("/home/me/", "/home/me/.config/kelvo/"),
            (Folders{"/home/me/.config/kelvo"}));
}

TEST(CandidateNamesTest, ThirteenNamesInOrder) {
  EXPECT_EQ(CandidateNames(),
            (Folders{"config.json", "config.toml", "config.yaml", "config.yml", "config.properties",
                     "config.props", "config.prop", "config.hcl", "config.tfvars", "config.dotenv",
                     "config.env", "config.ini", "config"}));
}

TEST(FindConfigFileTest, FirstExistingCandidateWins) {
  ScratchDir dir;
  const Folders folders = {dir.Sub("home"), dir.Sub("work")};
  std::filesystem::create_directories(dir.Sub("home"));
  // Only an empty home folder exists and work is missing, so no candidate is found.
  EXPECT_EQ(FindConfigFile(folders), std::nullopt);

  // Each new file sits earlier in CandidateNames than the one before it (config, config.ini,
  // config.toml, config.json), so each one becomes the answer in turn.
  dir.Write("work/config", "");
  EXPECT_EQ(FindConfigFile(folders), dir.Sub("work/config"));
  dir.Write("work/config.ini", "");
  EXPECT_EQ(FindConfigFile(folders), dir.Sub("work/config.ini"));
  dir.Write("work/config.toml", "");
  EXPECT_EQ(FindConfigFile(folders), dir.Sub("work/config.toml"));
  dir.Write("work/config.json", "");
  EXPECT_EQ(FindConfigFile(folders), dir.Sub("work/config.json"));

  // `config` is the last name tried, but home is searched first, so home/config beats
  // work/config.json.
  dir.Write("home/config", "");
  EXPECT_EQ(FindConfigFile(folders), dir.Sub("home/config")) << "the home folder comes first";
}

TEST(FindConfigFileTest, FoldersAndBrokenLinksAreSkipped) {
  ScratchDir dir;
  // A folder with a candidate's name and a link to nothing are both passed over. The link is
  // skipped whether its status reads as not found or fails.
  std::filesystem::create_directories(dir.Sub("home/config.json"));
  // Where symlinks cannot be made, only the folder case is exercised.
  if (platform::testing::kSymlinks) {
    std::filesystem::create_symlink("nowhere", dir.Sub("home/config.toml"));
  }
  dir.Write("home/config.yaml", "");
  EXPECT_EQ(FindConfigFile({dir.Sub("home")}), dir.Sub("home/config.yaml"));
}

TEST(FindConfigFileTest, MissingFoldersAreNoError) {
  ScratchDir dir;
  dir.Write("work/config.env", "");
  // A folder that does not exist is passed over like one without candidates.
  EXPECT_EQ(FindConfigFile({dir.Sub("no/such/home"), dir.Sub("work")}), dir.Sub("work/config.env"));
}

}  // namespace
}  // namespace kelvo::config
