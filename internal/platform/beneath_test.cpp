#include "internal/platform/beneath.h"

#include <ostream>
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/platform/scratch_for_test.h"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::ScratchDir;

struct WalkCase {
  std::string name;
  BeneathDir::Walk walk;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class BeneathTest : public ::testing::TestWithParam<WalkCase> {
 protected:
  ScratchDir scratch_;
};

TEST_P(BeneathTest, NoLinkOnTheWayIsFollowed) {
  scratch_.Write("root/a/b/file.txt", "inside");
  scratch_.Write("outside/file.txt", "outside");
  const std::string root = scratch_.Sub("root");
  const BeneathDir::Walk walk = GetParam().walk;

  auto dir = BeneathDir::Open(root, "a/b", walk);
  ASSERT_TRUE(dir) << dir.error().message();
  auto file = dir->OpenFile("file.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ReadAll().value_or(""), "inside");
  EXPECT_EQ(RegularFileSize(*file).value_or(0), 6u);
  EXPECT_TRUE(BeneathDir::Open(root, "", walk));

  struct Case {
    std::string relative;
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           {"a/../a", true},
           {"/a", true},
           {"a//b", true},
           {"a/b/file.txt", true},
           {"none", true},
       }) {
    EXPECT_FALSE(BeneathDir::Open(root, c.relative, walk)) << c.relative;
  }
  if (!testing::kSymlinks) return;

  // Links to outside and to inside alike, as a folder on the way or as the file itself.
  fs::create_directory_symlink(scratch_.Sub("outside"), scratch_.Sub("root/a/out"));
  fs::create_directory_symlink(scratch_.Sub("root/a/b"), scratch_.Sub("root/a/in"));
  fs::create_symlink(scratch_.Sub("outside/file.txt"), scratch_.Sub("root/a/b/link.txt"));
  for (const std::string relative : {"a/out", "a/in"}) {
    auto linked = BeneathDir::Open(root, relative, walk);
    ASSERT_FALSE(linked) << relative;
  }
  EXPECT_FALSE(dir->OpenFile("link.txt"));
  EXPECT_FALSE(dir->CreateNewFile("link.txt")) << "a link counts as existing";

  // Renaming over a link replaces the link; its target stays as it was.
  auto made = dir->CreateNewFile("new.txt");
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->WriteAll("new"));
  made->Close();
  EXPECT_FALSE(dir->Rename("new.txt", "link.txt"));
  EXPECT_EQ(ReadText(scratch_.Sub("outside/file.txt")), "outside");
  EXPECT_EQ(ReadText(scratch_.Sub("root/a/b/link.txt")), "new");
  EXPECT_FALSE(dir->Remove("link.txt"));
  EXPECT_FALSE(fs::exists(scratch_.Sub("root/a/b/link.txt")));
}

TEST_P(BeneathTest, AFolderOpenedStaysTheOneChecked) {
  if (!testing::kSymlinks) GTEST_SKIP() << "no symbolic links here";
  scratch_.Write("root/a/file.txt", "inside");
  fs::create_directories(scratch_.Sub("outside"));
  auto dir = BeneathDir::Open(scratch_.Sub("root"), "a", GetParam().walk);
  ASSERT_TRUE(dir);
  // The folder is moved away and a link put in its place: the open folder is still the
  // moved one, so nothing lands outside.
  fs::rename(scratch_.Sub("root/a"), scratch_.Sub("root/moved"));
  fs::create_directory_symlink(scratch_.Sub("outside"), scratch_.Sub("root/a"));
  ASSERT_TRUE(dir->CreateNewFile("x.txt"));
  EXPECT_TRUE(fs::exists(scratch_.Sub("root/moved/x.txt")));
  EXPECT_TRUE(fs::is_empty(scratch_.Sub("outside")));
}

TEST_P(BeneathTest, FoldersAreMadeRemovedAndMovedWithoutReplacing) {
  scratch_.Write("root/a/file.txt", "inside");
  scratch_.Write("root/b/other.txt", "other");
  auto a = BeneathDir::Open(scratch_.Sub("root"), "a", GetParam().walk);
  auto b = BeneathDir::Open(scratch_.Sub("root"), "b", GetParam().walk);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->MakeFolder("sub"));
  EXPECT_EQ(a->MakeFolder("sub"), std::errc::file_exists);
  EXPECT_EQ(a->MakeFolder("../x"), std::errc::invalid_argument);
  EXPECT_EQ(a->Remove("sub"), std::errc::is_a_directory);
  EXPECT_EQ(a->RemoveFolder("file.txt"), std::errc::not_a_directory);
  EXPECT_EQ(a->MoveTo("file.txt", *b, "other.txt"), std::errc::file_exists);
  EXPECT_EQ(ReadText(scratch_.Sub("root/b/other.txt")), "other");
  EXPECT_FALSE(a->MoveTo("file.txt", *b, "moved.txt"));
  EXPECT_EQ(ReadText(scratch_.Sub("root/b/moved.txt")), "inside");
  EXPECT_EQ(b->MoveTo("moved.txt", *a, "sub/x"), std::errc::invalid_argument);
  EXPECT_FALSE(b->MoveTo("moved.txt", *a, "back.txt"));
  EXPECT_EQ(ReadText(scratch_.Sub("root/a/back.txt")), "inside");
  EXPECT_FALSE(a->RemoveFolder("sub"));
  EXPECT_FALSE(fs::exists(scratch_.Sub("root/a/sub")));
  if (!testing::kSymlinks) return;

  // A link in the way is an entry of its own: never made into, moved over or followed.
  fs::create_directory_symlink(scratch_.Sub("outside"), scratch_.Sub("root/a/out"));
  fs::create_directories(scratch_.Sub("outside"));
  EXPECT_EQ(a->MakeFolder("out"), std::errc::file_exists);
  EXPECT_EQ(a->RemoveFolder("out"), std::errc::not_a_directory);
  EXPECT_EQ(a->MoveTo("back.txt", *a, "out"), std::errc::file_exists);
  EXPECT_TRUE(fs::is_empty(scratch_.Sub("outside")));
}

INSTANTIATE_TEST_SUITE_P(Walks, BeneathTest,
                         ::testing::Values(WalkCase{"Best", BeneathDir::Walk::kBest},
                                           WalkCase{"Components", BeneathDir::Walk::kComponents}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo::platform
