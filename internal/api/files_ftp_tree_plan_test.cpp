// Planning folder copies as pure functions: which names the device cannot store, where each
// walked file goes and in which order, and what one device listing adds to a plan.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/api/files_ftp_tree.h"
#include "internal/api/files_ftp_tree_internal.h"

namespace kelvo::api {
namespace {

using platform::WalkEntry;
using platform::WalkKind;
using Strings = std::vector<std::string>;

// Reduces a plan list to one field so that tests compare the whole list in order.
Strings PlanRelatives(const std::vector<TreeFile>& files) {
  Strings names;
  for (const TreeFile& file : files) names.push_back(file.relative);
  return names;
}

Strings PlanRemotes(const std::vector<TreeFile>& files) {
  Strings names;
  for (const TreeFile& file : files) names.push_back(file.remote);
  return names;
}

// A nullopt expectation means the name is storable; otherwise the reason text itself is compared.
// 63 bytes pass and 64 fail, matching kMaxDeviceName; valid non-ASCII UTF-8 passes, while the lone
// 0xff byte does not.
TEST(UnstorableNameTest, Table) {
  struct Case {
    std::string name;
    std::optional<std::string> why;
  };
  const std::vector<Case> cases = {
      {"game.prg", std::nullopt},
      {"with space.prg", std::nullopt},
      {"Ärger über Öl.sid", std::nullopt},
      {std::string(63, 'x'), std::nullopt},
      {std::string(64, 'x'), "is longer than the 63 bytes the device lists"},
      {"", "is empty"},
      {"..", "is not a name"},
      {"a:b", "holds ':', which the device's file system does not allow"},
      {"what?", "holds '?', which the device's file system does not allow"},
      {"star*", "holds '*', which the device's file system does not allow"},
      {"back\\slash", "holds '\\', which the device's file system does not allow"},
      {"q\"uote", "holds '\"', which the device's file system does not allow"},
      {"tab\there", "holds a control character"},
      {"cr\r", "holds a control character"},
      {"bad\xff", "is not valid UTF-8"},
      {"trailing.", "ends with a dot or a space"},
      {"trailing ", "ends with a dot or a space"},
  };
  // Streaming the name labels whichever case fails.
  for (const Case& c : cases) EXPECT_EQ(UnstorableName(c.name), c.why) << c.name;
}

// The local path is "/l/" plus the relative path, matching the local root "/l" the tests pass to
// PlanUpload; kind keeps WalkEntry's default, which these tests treat as a file.
WalkEntry TreeWalkFile(std::string relative, std::uint64_t size) {
  WalkEntry entry;
  entry.path = "/l/" + relative;
  entry.relative = std::move(relative);
  entry.size = size;
  return entry;
}

WalkEntry TreeWalkFolder(std::string relative) {
  WalkEntry entry = TreeWalkFile(std::move(relative), 0);
  entry.kind = WalkKind::kFolder;
  return entry;
}

// The remote root "/USB0//games/" comes out as "/USB0/games", with the doubled and trailing
// slashes gone. "empty" is still planned as a folder, bytes are 10 + 5 = 15, and the link lands in
// skipped as "relative: reason", not in refused.
TEST(PlanUploadTest, FoldersFirstFilesInWalkOrderLinksSkipped) {
  WalkEntry link = TreeWalkFile("out", 0);
  link.kind = WalkKind::kSkipped;
  link.reason = "symbolic link out of the folder";
  const TreePlan plan = PlanUpload("/l", "/USB0//games/",
                                   {TreeWalkFile("a.prg", 10), TreeWalkFolder("empty"), link,
                                    TreeWalkFolder("sub"), TreeWalkFile("sub/b.prg", 5)});
  EXPECT_EQ(PlanRemotes(plan.folders),
            (Strings{"/USB0/games", "/USB0/games/empty", "/USB0/games/sub"}));
  EXPECT_EQ(PlanRemotes(plan.files), (Strings{"/USB0/games/a.prg", "/USB0/games/sub/b.prg"}));
  EXPECT_EQ(plan.files[1].local, "/l/sub/b.prg");
  EXPECT_EQ(plan.bytes, 15u);
  EXPECT_EQ(plan.skipped, Strings{"out: symbolic link out of the folder"});
  EXPECT_EQ(plan.refused, Strings{});
}

// Only "Game.prg" survives: the case clash is charged to the second name. Each level adds 61
// bytes, so under "/SD" 16 levels take 979 bytes and fit, while 17 take 1040, over 1018. Exactly
// one path refusal results, making four in all.
TEST(PlanUploadTest, RefusesWhatTheDeviceCannotStore) {
  const std::string deep(60, 'd');
  std::vector<WalkEntry> entries = {TreeWalkFile("Game.prg", 1), TreeWalkFile("game.PRG", 1),
                                    TreeWalkFile("a:b", 1), TreeWalkFolder("sub"),
                                    TreeWalkFile("sub/x.", 1)};
  // Folders of acceptable names whose path no longer fits in one command line.
  std::string relative;
  for (int i = 0; i < 17; ++i) {
    relative += (i ? "/" : "") + deep;
    entries.push_back(TreeWalkFolder(relative));
  }
  const TreePlan plan = PlanUpload("/l", "/SD", entries);
  // ASSERT keeps the indexing below in range, and the message prints every refusal on a failure.
  ASSERT_EQ(plan.refused.size(), 4u) << fmt::format("{}", fmt::join(plan.refused, "\n"));
  EXPECT_EQ(
      plan.refused[0],
      "game.PRG: differs only in case from Game.prg, which the device takes for the same name");
  EXPECT_EQ(plan.refused[1],
            "a:b: the name holds ':', which the device's file system does not allow");
  EXPECT_EQ(plan.refused[2], "sub/x.: the name ends with a dot or a space");
  // Only the ending is compared, since the message begins with the 17-level relative path.
  EXPECT_TRUE(plan.refused[3].ends_with(
      ": the device path is longer than the 1018 bytes an FTP command carries"))
      << plan.refused[3];
  EXPECT_EQ(PlanRelatives(plan.files), Strings{"Game.prg"});
}

// The listing is shuffled, yet files come back in name order (a.prg, z.prg) with bytes 7 + 3 = 10.
// ".." is passed over silently, the link is skipped, and the refusals also follow name order, the
// empty name first as "g/".
TEST(AddListedEntriesTest, SortsSkipsLinksAndRefusesNamesThatLeaveTheFolder) {
  TreePlan plan;
  std::vector<ftp::Entry> entries = {
      {"z.prg", 3, ftp::EntryType::kFile}, {"..", 0, ftp::EntryType::kDir},
      {"sub", 0, ftp::EntryType::kDir},    {"a.prg", 7, ftp::EntryType::kFile},
      {"ln", 0, ftp::EntryType::kLink},    {"../../x", 1, ftp::EntryType::kFile},
      {"a\\b", 1, ftp::EntryType::kFile},  {"", 1, ftp::EntryType::kFile},
      {"c\nd", 1, ftp::EntryType::kFile},
  };
  std::vector<TreeFile> folders =
      internal::AddListedEntries("/SD/g", "g", "out/g", std::move(entries), plan);
  EXPECT_EQ(PlanRemotes(folders), Strings{"/SD/g/sub"});
  EXPECT_EQ(PlanRelatives(plan.files), (Strings{"g/a.prg", "g/z.prg"}));
  EXPECT_EQ(plan.bytes, 10u);
  EXPECT_EQ(plan.skipped, Strings{"g/ln: symbolic link"});
  EXPECT_EQ(
      plan.refused,
      (Strings{"g/: not a single file name", "g/../../x: not a single file name",
               "g/a\\b: not a single file name", "g/c\nd: the name holds a control character"}));
}

}  // namespace
}  // namespace kelvo::api
