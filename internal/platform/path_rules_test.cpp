#include "internal/platform/path_rules.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

struct PathCase {
  std::string_view input;
  std::string_view posix;
  std::string_view windows;
};

TEST(BaseNameTest, FollowsTheRulesOfEachSystem) {
  const PathCase cases[] = {
      {"", ".", "."},
      {"games.d64", "games.d64", "games.d64"},
      {"/usb0/games.d64", "games.d64", "games.d64"},
      {"dir/sub/", "sub", "sub"},
      {"dir/sub///", "sub", "sub"},
      {"/", "/", "\\"},
      {"////", "/", "\\"},
      {"\\", "\\", "\\"},
      {"C:\\Users\\me\\tune.sid", "C:\\Users\\me\\tune.sid", "tune.sid"},
      {"C:/Users/me/tune.sid", "tune.sid", "tune.sid"},
      {"dir\\sub\\", "dir\\sub\\", "sub"},
      {"mixed/dir\\file.prg", "dir\\file.prg", "file.prg"},
      {"C:file.prg", "C:file.prg", "file.prg"},
      {"c:", "c:", "\\"},
      {"C:\\", "C:\\", "\\"},
      {"1:file", "1:file", "1:file"},  // only letters name drives
      {"./a.prg", "a.prg", "a.prg"},
      {"..", "..", ".."},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(BaseNameFor(c.input, PathRules::kPosix), c.posix) << c.input;
    EXPECT_EQ(BaseNameFor(c.input, PathRules::kWindows), c.windows) << c.input;
  }
}

TEST(BaseNameTest, NativeRulesAreThisSystemsRules) {
  EXPECT_EQ(BaseName("a/b\\c"), BaseNameFor("a/b\\c", kNativePathRules));
}

TEST(CleanPathTest, RemovesRedundantElements) {
  const PathCase cases[] = {
      {"", ".", "."},
      {".", ".", "."},
      {"a//b/./c/", "a/b/c", "a\\b\\c"},
      {"/a/b/../c", "/a/c", "\\a\\c"},
      {"/../a", "/a", "\\a"},
      {"../../a", "../../a", "..\\..\\a"},
      {"a/..", ".", "."},
      {"a/../..", "..", ".."},
      {"//", "/", "\\"},
      {"C:\\Users\\.\\me\\", "C:\\Users\\.\\me\\", "C:\\Users\\me"},
      {"C:", "C:", "C:."},
      {"C:a\\..", "C:a\\..", "C:."},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(CleanPathFor(c.input, PathRules::kPosix), c.posix) << c.input;
    EXPECT_EQ(CleanPathFor(c.input, PathRules::kWindows), c.windows) << c.input;
  }
}

TEST(JoinPathTest, JoinsWithTheSystemSeparator) {
  EXPECT_EQ(JoinPathFor(PathRules::kPosix, {"/home/me", ".config", "kelvo", "config.toml"}),
            "/home/me/.config/kelvo/config.toml");
  EXPECT_EQ(JoinPathFor(PathRules::kWindows, {"C:\\Users\\me", ".config", "kelvo", "config.toml"}),
            "C:\\Users\\me\\.config\\kelvo\\config.toml");
  EXPECT_EQ(JoinPathFor(PathRules::kWindows, {"C:/Users/me/", "x"}), "C:\\Users\\me\\x");
  EXPECT_EQ(JoinPathFor(PathRules::kPosix, {"/home/me/", "/.config"}), "/home/me/.config");
  EXPECT_EQ(JoinPathFor(PathRules::kPosix, {"/", ".config"}), "/.config");
  EXPECT_EQ(JoinPathFor(PathRules::kPosix, {"", "a", "", "b"}), "a/b");
  EXPECT_EQ(JoinPathFor(PathRules::kPosix, {"", ""}), "");
  EXPECT_EQ(JoinPath({"a", "b"}), JoinPathFor(kNativePathRules, {"a", "b"}));
}

}  // namespace
}  // namespace kelvo::platform
