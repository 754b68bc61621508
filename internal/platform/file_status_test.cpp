#include "internal/platform/file_status.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "internal/platform/file_io.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::platform {
namespace {

using testing::kSymlinks;
using testing::ModeOf;
using testing::ReadText;
using testing::ScopedUmask;
using testing::ScratchDir;
using testing::ShownMode;

TEST(FileStatusTest, TellsKindsApart) {
  ScratchDir dir;
  const std::string file = dir.Write("prog.prg", "12345");

  Result<FileInfo> regular = FileStatus(file);
  ASSERT_TRUE(regular) << regular.error();
  EXPECT_EQ(regular->kind, FileKind::kRegular);
  EXPECT_EQ(regular->size, 5u);

  EXPECT_EQ(FileStatus(dir.path())->kind, FileKind::kDirectory);
  if (kSymlinks) {
    std::filesystem::create_symlink("prog.prg", dir.Sub("link"));
    EXPECT_EQ(FileStatus(dir.Sub("link"))->size, 5u);  // links are followed
    EXPECT_EQ(FileStatus("/dev/null")->kind, FileKind::kOther);
  }
}

TEST(FileStatusTest, MissingIsNoError) {
  ScratchDir dir;
  const std::string file = dir.Write("prog.prg", "x");
  for (const std::string& path : {dir.Sub("nothing"), dir.Sub("no/such/dir"), file + "/below"}) {
    Result<FileInfo> info = FileStatus(path);
    ASSERT_TRUE(info) << path << ": " << info.error();
    EXPECT_EQ(info->kind, FileKind::kNotFound) << path;
    EXPECT_EQ(Exists(path), false) << path;
  }
  EXPECT_EQ(Exists(file), true);
}

TEST(FileStatusTest, OtherFailuresAreErrors) {
  if (!kSymlinks) GTEST_SKIP() << "needs a symbolic link";
  ScratchDir dir;
  // A symbolic link loop exists but cannot be followed; root cannot bypass that.
  std::filesystem::create_symlink("loop", dir.Sub("loop"));
  Result<FileInfo> info = FileStatus(dir.Sub("loop"));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "stat " + dir.Sub("loop") + ": Too many levels of symbolic links");
  EXPECT_FALSE(Exists(dir.Sub("loop")));
}

TEST(FileIoTest, ReadsWholeFiles) {
  ScratchDir dir;
  std::string big(200000, 'a');
  big += std::string("\0\xff", 2);
  EXPECT_EQ(ReadFile(dir.Write("big", big)).value_or(""), big);
  EXPECT_EQ(ReadFile(dir.Sub("missing")).error(),
            "open " + dir.Sub("missing") + ": No such file or directory");
  // Windows refuses to open a folder as a file; POSIX opens it and refuses to read it.
  EXPECT_EQ(ReadFile(dir.path()).error(),
            kSymlinks ? "read " + dir.path() + ": Is a directory"
                      : "open " + dir.path() + ": Permission denied");
}

TEST(FileIoTest, WriteNewFileNeverOverwrites) {
  ScratchDir dir;
  ScopedUmask umask(022);
  const std::string path = dir.Sub("config.toml");
  ASSERT_TRUE(WriteNewFile(path, "first\n", 0644));
  EXPECT_EQ(ReadText(path), "first\n");
  EXPECT_EQ(ModeOf(path), ShownMode(0644));

  Status again = WriteNewFile(path, "second\n", 0644);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "open " + path + ": File exists");
  EXPECT_EQ(ReadText(path), "first\n");
}

TEST(FileIoTest, NewFileModeHonoursTheUmask) {
  ScratchDir dir;
  ScopedUmask umask(077);
  ASSERT_TRUE(WriteNewFile(dir.Sub("f"), "", 0644));
  EXPECT_EQ(ModeOf(dir.Sub("f")), ShownMode(0600));
  ASSERT_TRUE(WriteNewFile(dir.Sub("read-only"), "", 0444));
  EXPECT_EQ(ModeOf(dir.Sub("read-only")), ShownMode(0400));
  std::filesystem::permissions(ToFsPath(dir.Sub("read-only")), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(FileIoTest, MakeDirsCreatesEveryMissingLevel) {
  ScratchDir dir;
  ScopedUmask umask(0);
  const std::string deep = dir.Sub("a/b/c");
  ASSERT_TRUE(MakeDirs(deep, 0755));
  EXPECT_EQ(ModeOf(dir.Sub("a")), ShownMode(0755, true));
  EXPECT_EQ(ModeOf(deep), ShownMode(0755, true));
  EXPECT_TRUE(MakeDirs(deep, 0755)) << "an existing folder is fine";
  EXPECT_TRUE(MakeDirs(dir.Sub("a/b/d/"), 0755)) << "a trailing separator is fine";
  EXPECT_EQ(FileStatus(dir.Sub("a/b/d"))->kind, FileKind::kDirectory);
}

TEST(FileIoTest, MakeDirsRefusesFilesInTheWay) {
  ScratchDir dir;
  const std::string file = dir.Write("file", "x");
  Status at_file = MakeDirs(file, 0755);
  ASSERT_FALSE(at_file);
  EXPECT_EQ(at_file.error(), "mkdir " + file + ": Not a directory");
  EXPECT_FALSE(MakeDirs(file + "/sub", 0755));
  EXPECT_EQ(ReadText(file), "x");
}

}  // namespace
}  // namespace kelvo::platform
