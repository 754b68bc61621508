/*
 * Exercises Storage against a scratch folder that holds the root beside a sibling "outside"
 * folder, so any way out of the root has a real place to land and the tests can see whether it was
 * reached. Table-driven cases cover dot settling, path resolution and its refusals, lookup that
 * ignores case, listings, wildcards and the entry operations. Cases that need symbolic links run
 * only where kSymlinks is set. Expectations that depend on the host's path syntax switch on
 * kPosixHost.
 */
#include "internal/sim/storage.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/platform/path_rules.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::sim {
namespace {

namespace fs = std::filesystem;
using platform::testing::kSymlinks;
using platform::testing::ScratchDir;

// Whether host paths are POSIX paths, which the device's path syntax allows as they are.
constexpr bool kPosixHost = platform::kNativePathRules == platform::PathRules::kPosix;

// Each test gets a fresh scratch folder. Storage can only be made through the Open factory, so it
// is held in an optional and emplaced once Open succeeds.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root sits one level down so that a way out of it has somewhere to land.
    scratch_.Write("outside/secret.txt", "secret");
    // The sizes of 2, 4 and 1 bytes are what the List and Stat tests expect to see.
    scratch_.Write("root/USB0/games/a.prg", "aa");
    scratch_.Write("root/USB0/games/b.prg", "bbbb");
    scratch_.Write("root/USB0/games/notes.txt", "n");
    Result<Storage> opened = Storage::Open(scratch_.Sub("root"));
    ASSERT_TRUE(opened) << opened.error();
    storage_.emplace(std::move(*opened));
  }

  fs::path Root() const { return storage_->root(); }
  // Resolves and then maps back to a device path. A failure at either step becomes "error:
  // <reason>", so each case compares a single string.
  std::string Device(std::string_view path, std::string_view cwd = "/") const {
    Result<fs::path> host = storage_->Resolve(path, cwd);
    if (!host) return "error: " + host.error();
    Result<std::string> device = storage_->DevicePath(*host);
    return device ? *device : "error: " + device.error();
  }

  ScratchDir scratch_;
  std::optional<Storage> storage_;
};

TEST_F(StorageTest, OpenCreatesTheDriveFoldersAndKeepsContent) {
  ScratchDir fresh;
  // Neither "new" nor "root" exists yet, so Open must create the whole chain.
  Result<Storage> storage = Storage::Open(fresh.Sub("new/root"));
  ASSERT_TRUE(storage) << storage.error();
  EXPECT_TRUE(fs::is_directory(fresh.Sub("new/root/USB0")));
  EXPECT_TRUE(fs::is_directory(fresh.Sub("new/root/SD")));
  EXPECT_EQ(platform::testing::ReadText(scratch_.Sub("root/USB0/games/a.prg")), "aa");

  fresh.Write("file", "x");
  EXPECT_FALSE(Storage::Open(fresh.Sub("file")));
}

TEST(StorageNormalize, SettlesDotsOnTheDevicePath) {
  struct Case {
    std::string_view path, cwd, want;
  };
  // Worked cases: "../../../x" from /USB0 climbs to "/" and stops there, giving /x. In the last
  // case the cwd is settled too, "/a/../../b" to "/b", before "x" is added.
  for (const Case& c : std::vector<Case>{
           {"/USB0/games", "/", "/USB0/games"},
           {"games", "/USB0", "/USB0/games"},
           {"", "/USB0", "/USB0"},
           {".", "/USB0/games", "/USB0/games"},
           {"..", "/USB0/games", "/USB0"},
           {"../..", "/USB0", "/"},
           {"../../../x", "/USB0", "/x"},
           {"/USB0/../../etc", "/SD", "/etc"},
           {"//USB0///games/", "/", "/USB0/games"},
           {"./a/./b/..", "/SD", "/SD/a"},
           {"x", "/a/../../b", "/b/x"},
       }) {
    EXPECT_EQ(Storage::Normalize(c.path, c.cwd), c.want) << c.path << " in " << c.cwd;
  }
}

TEST_F(StorageTest, HostilePathsStayInsideOrFail) {
  struct Case {
    std::string path, cwd;
    std::string want;  // the device path reached, or "error: ..."
  };
  const std::string outside = "error: path leads outside the storage";
  const std::string invalid = "error: invalid character in path";
  // Climbing with ".." only reaches device paths inside the root. "/outside/secret.txt" here is
  // <root>/outside/secret.txt, which does not exist, not the real file beside the root. On a POSIX
  // host, a host path is likewise just a long device path.
  std::vector<Case> cases = {
      {"../..", "/USB0", "/"},
      {"/USB0/../../etc", "/", "/etc"},
      {"../../../outside/secret.txt", "/USB0/games", "/outside/secret.txt"},
      // A host path is read as a device path below the root (a Windows one holds ':' and '\\').
      {scratch_.Sub("outside/secret.txt"), "/",
       kPosixHost ? scratch_.Sub("outside/secret.txt") : invalid},
  };
  if (kSymlinks) {
    // The links made here lead to the host's "/", into the sibling folder, to the secret file, to
    // a file that does not exist there, and to a folder that stays inside the root.
    fs::create_directory_symlink("/", Root() / "USB0" / "rootlink");
    fs::create_directory_symlink(scratch_.Sub("outside"), Root() / "SD" / "out");
    fs::create_symlink(scratch_.Sub("outside/secret.txt"), Root() / "SD" / "secret");
    fs::create_symlink(scratch_.Sub("outside/new.txt"), Root() / "SD" / "dangling");
    fs::create_directory_symlink(Root() / "USB0" / "games", Root() / "SD" / "games");
    cases.insert(cases.end(), {
        {"/USB0/rootlink", "/", outside},
        {"/USB0/rootlink/etc/passwd", "/", outside},
        {"rootlink/..", "/USB0", "/USB0"},  // ".." is settled before any link is followed
        {"/SD/out/secret.txt", "/", outside},
        {"/SD/secret", "/", outside},
        {"/SD/dangling", "/", outside},
        {"/SD/out/new/deeper.txt", "/", outside},
        {"/SD/games/a.prg", "/", "/SD/games/a.prg"},  // a link that stays inside is fine
    });
  }
  // Syntax refused on every host: backslashes, a drive letter's colon, an embedded NUL (the length
  // 9 keeps it), a newline, a wildcard, and a bad character in the cwd rather than in the path.
  cases.insert(cases.end(), {
      {"..\\..\\outside", "/USB0", invalid},
      {"/USB0\\..\\..", "/", invalid},
      {"C:/Windows", "/", invalid},
      {std::string("/USB0/a\0b", 9), "/", invalid},
      {"/USB0/a\nDELE b", "/", invalid},
      {"/USB0/*.prg", "/", invalid},
      {"x", std::string("/USB0/\\..", 9), invalid},
  });
  for (const Case& c : cases) {
    EXPECT_EQ(Device(c.path, c.cwd), c.want) << c.path << " in " << c.cwd;
  }
  // Whatever resolves must lie under the root, even where the name does not exist.
  for (std::string_view path : {"/etc/passwd", "../../..", "/USB0/../SD/../../x"}) {
    Result<fs::path> host = storage_->Resolve(path, "/USB0");
    ASSERT_TRUE(host) << path;
    // rfind from position 0 is a starts-with test on the host path text.
    EXPECT_EQ(host->string().rfind(Root().string(), 0), 0u) << *host;
  }
}

TEST_F(StorageTest, NamesMatchInEitherCaseAndNewNamesKeepTheirs) {
  // Existing elements take their stored spelling. Missing ones, and everything below them, keep
  // the case they were written in.
  EXPECT_EQ(Device("/usb0/GAMES/A.PRG"), "/USB0/games/a.prg");
  EXPECT_EQ(Device("sd"), "/SD");
  EXPECT_EQ(Device("/usb0/games/New.prg"), "/USB0/games/New.prg");
  EXPECT_EQ(Device("/usb0/Missing/Deeper"), "/USB0/Missing/Deeper");
  EXPECT_EQ(Device("/"), "/");
}

TEST_F(StorageTest, DevicePathRefusesHostPathsOutsideTheRoot) {
  EXPECT_EQ(*storage_->DevicePath(Root()), "/");
  EXPECT_EQ(*storage_->DevicePath(Root() / "SD" / "x"), "/SD/x");
  // Refused on the text alone, because ".." is settled lexically and lands outside the root.
  EXPECT_FALSE(storage_->DevicePath(Root() / ".." / "outside"));
  EXPECT_FALSE(storage_->DevicePath(scratch_.Sub("outside")));
  // A sibling whose name starts with the root's text must not count as inside the root.
  EXPECT_FALSE(storage_->DevicePath(Root().string() + "-sibling"));
}

TEST_F(StorageTest, ListShowsFilesAndFoldersSortedWithoutWaysOut) {
  fs::create_directory(Root() / "USB0" / "games" / "sub");
  // c.lnk leads to b.prg, so it lists as a 4-byte file. Without links, a plain 4-byte file of the
  // same name gives the same expected listing.
  if (kSymlinks) {
    fs::create_directory_symlink("/", Root() / "USB0" / "games" / "up");
    fs::create_symlink(Root() / "USB0" / "games" / "b.prg", Root() / "USB0" / "games" / "c.lnk");
  } else {
    scratch_.Write("root/USB0/games/c.lnk", "cccc");  // what the link would show
  }
  // A name that no device path can reach is left out (Windows cannot even store it).
  if (kPosixHost) scratch_.Write("root/USB0/games/bad\\name", "x");

  Result<std::vector<StorageEntry>> entries = storage_->List("/usb0/games");
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> shown;
  for (const StorageEntry& e : *entries) {
    shown.push_back(e.name + (e.is_dir ? "/" : ":" + std::to_string(e.size)));
  }
  // The "up" link out of the root and the backslash name are both absent, and folders sort among
  // files by name.
  EXPECT_EQ(shown, (std::vector<std::string>{"a.prg:2", "b.prg:4", "c.lnk:4", "notes.txt:1", "sub/"}));
  EXPECT_GT(entries->front().modified.time_since_epoch().count(), 0);

  EXPECT_EQ(storage_->List("/USB0/games/a.prg").error(), "not a folder");
  EXPECT_EQ(storage_->List("/nowhere").error(), "no such folder");
  if (kSymlinks) {
    EXPECT_EQ(storage_->List("/USB0/games/up").error(), "path leads outside the storage");
  }
}

TEST_F(StorageTest, StatDescribesOneEntry) {
  // A relative path in a lower-case cwd still yields the name in its stored case.
  Result<StorageEntry> file = storage_->Stat("GAMES/B.PRG", "/usb0");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->name, "b.prg");
  EXPECT_FALSE(file->is_dir);
  EXPECT_EQ(file->size, 4u);
  Result<StorageEntry> root = storage_->Stat("/");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->is_dir);
  EXPECT_EQ(root->name, "");
  EXPECT_EQ(storage_->Stat("/USB0/none").error(), "no such file or folder");
  if (kSymlinks) {
    // A link to an absolute host path outside the root is refused rather than described.
    fs::create_symlink("/etc/hostname", Root() / "SD" / "host");
    EXPECT_EQ(storage_->Stat("/SD/host").error(), "path leads outside the storage");
  }
}

TEST(StorageWildcard, MatchesStarsAndQuestionMarks) {
  struct Case {
    std::string_view pattern, name;
    bool want;
  };
  // "*" matches the empty name, repeated stars act as one, and an empty pattern matches only the
  // empty name.
  for (const Case& c : std::vector<Case>{
           {"*", "anything", true},     {"*", "", true},          {"*.prg", "a.prg", true},
           {"*.PRG", "a.prg", true},    {"*.prg", "a.prg.d64", false},
           {"a?c", "abc", true},        {"a?c", "ac", false},     {"a*b*c", "aXXbYYc", true},
           {"a*b*c", "aXXbYY", false},  {"*a*", "bab", true},     {"**x", "x", true},
           {"game", "game", true},      {"game", "games", false}, {"", "", true},
       }) {
    EXPECT_EQ(Storage::WildcardMatch(c.pattern, c.name), c.want) << c.pattern << " ~ " << c.name;
  }
}

TEST_F(StorageTest, MatchFindsEntriesOfOneFolderOnly) {
  if (kSymlinks) fs::create_directory_symlink("/", Root() / "USB0" / "games" / "up");
  using List = std::vector<std::string>;
  EXPECT_EQ(*storage_->Match("/USB0/games/*.prg"), (List{"/USB0/games/a.prg", "/USB0/games/b.prg"}));
  // '?' stands for exactly one character, so "notes.txt" is not matched. The pattern's folder part
  // is resolved against the cwd regardless of case.
  EXPECT_EQ(*storage_->Match("games/?.PRG", "/usb0"), (List{"/USB0/games/a.prg", "/USB0/games/b.prg"}));
  EXPECT_EQ(*storage_->Match("/USB0/games/notes.txt"), (List{"/USB0/games/notes.txt"}));
  EXPECT_EQ(*storage_->Match("/USB0/games/none.txt"), List{});
  EXPECT_EQ(*storage_->Match("/USB0/games/*.d64"), List{});
  // Results are sorted by device path, so "/SD" comes before "/USB0".
  EXPECT_EQ(*storage_->Match("/*"), (List{"/SD", "/USB0"}));
  EXPECT_EQ(*storage_->Match("../../../*", "/USB0"), (List{"/SD", "/USB0"}));
  // The link leading out is never a match, so nothing below it can be reached either.
  EXPECT_EQ(*storage_->Match("/USB0/games/u*"), List{});
  // Wildcards are allowed only in the last element, and the folder part goes through Resolve. So a
  // link out, a wildcard higher up or a backslash makes the whole call fail rather than return an
  // empty list.
  EXPECT_FALSE(storage_->Match("/USB0/games/up/*"));
  EXPECT_FALSE(storage_->Match("/USB0/*/a.prg"));
  EXPECT_FALSE(storage_->Match("/USB0\\*"));
}

}  // namespace
}  // namespace kelvo::sim

namespace kelvo::sim {
namespace {

TEST_F(StorageTest, EntryOperationsWorkByOpenFoldersAndNeverReplace) {
  // value() on a failed Resolve throws, which fails the test at once.
  auto host = [&](std::string_view path) { return storage_->Resolve(path).value(); };
  struct Case {
    std::string name;
    Status got;
    std::string want;  // "" for success
  };
  // The list is built before any check. Elements of a braced list are evaluated in order, so each
  // operation runs after the ones above it and sees their effects. "make again" resolves NEW to
  // the existing "new". "new case" appends "B.PRG" past Resolve, so the upper-case spelling
  // reaches Move.
  for (const Case& c : std::vector<Case>{
           {"make", storage_->MakeFolder(host("/USB0/new")), ""},
           {"make again", storage_->MakeFolder(host("/USB0/NEW")), "already exists"},
           {"make without parent", storage_->MakeFolder(host("/USB0/none/x")), "no such folder"},
           {"move into a folder",
            storage_->Move(host("/USB0/games/a.prg"), host("/USB0/new/a.prg")), ""},
           {"move onto a file",
            storage_->Move(host("/USB0/games/b.prg"), host("/USB0/games/notes.txt")),
            "already exists"},
           {"move missing", storage_->Move(host("/USB0/games/none"), host("/USB0/x")),
            "no such file or folder"},
           {"move into itself", storage_->Move(host("/USB0/new"), host("/USB0/new/inner")),
            "a folder cannot move into itself"},
           {"new case", storage_->Move(host("/USB0/games/b.prg"), host("/USB0/games") / "B.PRG"),
            ""},
           {"remove a folder as a file", storage_->RemoveFile(host("/USB0/new")), "is a folder"},
           {"remove a full folder", storage_->RemoveFolder(host("/USB0/new")), "folder not empty"},
           {"remove a file as a folder", storage_->RemoveFolder(host("/USB0/new/a.prg")),
            "no such folder"},
           {"remove a file", storage_->RemoveFile(host("/USB0/new/a.prg")), ""},
           {"remove missing", storage_->RemoveFile(host("/USB0/new/a.prg")), "no such file"},
           {"remove the folder", storage_->RemoveFolder(host("/USB0/new")), ""},
       }) {
    // A Status converts to true on success, so success is compared as the empty string.
    EXPECT_EQ(c.got ? "" : c.got.error(), c.want) << c.name;
  }
  std::vector<std::string> names;
  // Host names are read directly. "B.PRG" in upper case and no other entry show that the case-only
  // rename took effect and that a.prg was moved out.
  for (const auto& entry : fs::directory_iterator(Root() / "USB0" / "games")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.PRG", "notes.txt"}));
  EXPECT_FALSE(fs::exists(Root() / "USB0" / "new"));
}

TEST_F(StorageTest, EntryOperationsRefuseAFolderSwappedForALinkAfterTheCheck) {
  if (!kSymlinks) GTEST_SKIP() << "no symbolic links here";
  scratch_.Write("outside/games/a.prg", "outside a");
  scratch_.Write("outside/games/b.prg", "outside b");
  fs::create_directories(scratch_.Sub("outside/games/dir"));
  scratch_.Write("root/USB0/games/dir/keep", "k");
  // Every path is checked while USB0/games is a folder; then a link to outside takes its place.
  auto host = [&](std::string_view path) { return storage_->Resolve(path).value(); };
  // All six paths are resolved while USB0/games is still a real folder, so Resolve's link check
  // passes for each.
  const fs::path a = host("/USB0/games/a.prg"), b = host("/USB0/games/b.prg");
  const fs::path dir = host("/USB0/games/dir"), made = host("/USB0/games/made");
  const fs::path to_outside = host("/USB0/games/moved"), from_inside = host("/SD/x.prg");
  // Written after Resolve, which does not need the path to exist.
  scratch_.Write("root/SD/x.prg", "x");
  // The real folder is kept as games.real and a link to outside/games takes its name. The paths
  // resolved above now run through the link.
  fs::rename(Root() / "USB0" / "games", Root() / "USB0" / "games.real");
  fs::create_directory_symlink(scratch_.Sub("outside/games"), Root() / "USB0" / "games");

  const std::string refused = "path leads outside the storage";
  // Each operation opens USB0/games without following the link and reports the refusal instead of
  // acting on the outside copies.
  EXPECT_EQ(storage_->RemoveFile(a).error(), refused);
  EXPECT_EQ(storage_->RemoveFolder(dir).error(), refused);
  EXPECT_EQ(storage_->MakeFolder(made).error(), refused);
  EXPECT_EQ(storage_->Move(b, from_inside).error(), refused);
  EXPECT_EQ(storage_->Move(from_inside, to_outside).error(), refused);
  // The outside files, the outside folder and the names that must stay absent are checked
  // directly, as is /SD/x.prg, which the refused move must have left in place.
  EXPECT_EQ(platform::testing::ReadText(scratch_.Sub("outside/games/a.prg")), "outside a");
  EXPECT_EQ(platform::testing::ReadText(scratch_.Sub("outside/games/b.prg")), "outside b");
  EXPECT_TRUE(fs::is_directory(scratch_.Sub("outside/games/dir")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("outside/games/made")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("outside/games/moved")));
  EXPECT_TRUE(fs::exists(Root() / "SD" / "x.prg"));

  // A link as the entry itself is removed or moved as a link; its target stays.
  fs::create_symlink(scratch_.Sub("outside/secret.txt"), Root() / "SD" / "secret");
  // Paths built from Root() skip Resolve, so the link reaches Move and RemoveFile as an entry of
  // SD.
  EXPECT_TRUE(storage_->Move(Root() / "SD" / "secret", Root() / "SD" / "moved"));
  EXPECT_TRUE(storage_->RemoveFile(Root() / "SD" / "moved"));
  EXPECT_EQ(platform::testing::ReadText(scratch_.Sub("outside/secret.txt")), "secret");
}

}  // namespace
}  // namespace kelvo::sim
