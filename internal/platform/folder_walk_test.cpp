// Walking a local folder for a copy: the order, what each entry is, and which symbolic links
// are followed.

#include "internal/platform/folder_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "internal/platform/fs_path.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::platform {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

// "relative kind size" or "relative skipped: reason", one per entry.
std::vector<std::string> WalkLines(const std::vector<WalkEntry>& entries) {
  std::vector<std::string> lines;
  for (const WalkEntry& entry : entries) {
    switch (entry.kind) {
      case WalkKind::kFile:
        lines.push_back(entry.relative + " file " + std::to_string(entry.size));
        break;
      case WalkKind::kFolder:
        lines.push_back(entry.relative + " folder");
        break;
      case WalkKind::kSkipped:
        lines.push_back(entry.relative + " skipped: " + entry.reason);
        break;
    }
  }
  return lines;
}

TEST(WalkFolderTest, EachFolderBeforeItsContentsInNameOrder) {
  ScratchDir scratch;
  scratch.Write("t/b.prg", "bb");
  scratch.Write("t/a/z.prg", "z");
  scratch.Write("t/a/deep/x y.prg", "xyz");
  scratch.Write("t/Ünï.prg", "");
  fs::create_directories(ToFsPath(scratch.Sub("t/c")));
  Result<std::vector<WalkEntry>> walked = WalkFolder(scratch.Sub("t"));
  ASSERT_TRUE(walked) << walked.error();
  EXPECT_EQ(
      WalkLines(*walked),
      (std::vector<std::string>{"a folder", "a/deep folder", "a/deep/x y.prg file 3",
                                "a/z.prg file 1", "b.prg file 2", "c folder", "Ünï.prg file 0"}));
  EXPECT_EQ(walked->front().path, scratch.Sub("t/a"));
}

TEST(WalkFolderTest, NotAFolder) {
  ScratchDir scratch;
  const std::string file = scratch.Write("f", "x");
  Result<std::vector<WalkEntry>> walked = WalkFolder(file);
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error(), "read folder " + file + ": not a folder");
  EXPECT_FALSE(WalkFolder(scratch.Sub("missing")));
}

#ifndef _WIN32
TEST(WalkFolderTest, OnlyLinksToFilesInsideTheFolderAreFollowed) {
  ScratchDir scratch;
  scratch.Write("t/real.prg", "12345");
  scratch.Write("t/sub/inner.prg", "1");
  scratch.Write("outside.prg", "secret");
  fs::create_directories(ToFsPath(scratch.Sub("elsewhere")));
  fs::create_symlink("real.prg", ToFsPath(scratch.Sub("t/in-file")));
  fs::create_symlink("../real.prg", ToFsPath(scratch.Sub("t/sub/up")));
  fs::create_symlink(ToFsPath(scratch.Sub("outside.prg")), ToFsPath(scratch.Sub("t/out-file")));
  fs::create_symlink("../elsewhere", ToFsPath(scratch.Sub("t/out-folder")));
  fs::create_symlink("sub", ToFsPath(scratch.Sub("t/in-folder")));
  fs::create_symlink(".", ToFsPath(scratch.Sub("t/loop")));
  fs::create_symlink("gone", ToFsPath(scratch.Sub("t/dangling")));
  ASSERT_EQ(::mkfifo(scratch.Sub("t/pipe").c_str(), 0600), 0);
  Result<std::vector<WalkEntry>> walked = WalkFolder(scratch.Sub("t"));
  ASSERT_TRUE(walked) << walked.error();
  EXPECT_EQ(WalkLines(*walked), (std::vector<std::string>{
                                    "dangling skipped: symbolic link to nothing",
                                    "in-file file 5",
                                    "in-folder skipped: symbolic link to a folder or special file",
                                    "loop skipped: symbolic link out of the folder",
                                    "out-file skipped: symbolic link out of the folder",
                                    "out-folder skipped: symbolic link out of the folder",
                                    "pipe skipped: not a regular file",
                                    "real.prg file 5",
                                    "sub folder",
                                    "sub/inner.prg file 1",
                                    "sub/up file 5",
                                }));
}
#endif

}  // namespace
}  // namespace kelvo::platform
