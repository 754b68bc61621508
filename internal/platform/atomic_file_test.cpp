/*
 * Checks AtomicFileWriter in a scratch folder: the old content survives until Commit, an
 * uncommitted writer leaves no temporary file, new and replaced files get the right modes, a write
 * through a symbolic link reaches its target, bytes stream into a FIFO, and a missing folder
 * fails.
 */
#include "internal/platform/atomic_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/platform/fs_path.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::platform {
namespace {

using testing::ModeOf;
using testing::ReadText;
using testing::ScopedUmask;
using testing::ScratchDir;
using testing::ShownMode;

// Sorted names of the folder's entries, used to show that no temporary file is left beside the
// target.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ToFsPath(dir))) {
    names.push_back(FromFsPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileWriterTest, TheOldFileStaysUntilCommitted) {
  ScratchDir dir;
  const std::string path = dir.Write("game.prg", "the user's file");
  {
    Result<AtomicFileWriter> writer = AtomicFileWriter::Open(path);
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(writer->Write("half"));
    EXPECT_EQ(ReadText(path), "the user's file");
  }
  EXPECT_EQ(ReadText(path), "the user's file");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"game.prg"}) << "no temporary left";

  Result<AtomicFileWriter> writer = AtomicFileWriter::Open(path);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->Write("new "));
  ASSERT_TRUE(writer->Write("bytes"));
  ASSERT_TRUE(writer->Commit());
  EXPECT_EQ(ReadText(path), "new bytes");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"game.prg"});
}

TEST(AtomicFileWriterTest, ANewFileGetsTheUsualModeAndAReplacedOneKeepsItsOwn) {
  ScratchDir dir;
  // A fixed umask makes the expected mode of a new file predictable: 0644 under 022.
  ScopedUmask umask(022);
  const std::string fresh = dir.Sub("new.prg");
  Result<AtomicFileWriter> writer = AtomicFileWriter::Open(fresh);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->Commit());
  EXPECT_EQ(ModeOf(fresh), ShownMode(0644));

  const std::string private_file = dir.Write("secret.bin", "old");
  std::filesystem::permissions(ToFsPath(private_file), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
  writer = AtomicFileWriter::Open(private_file);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->Write("new"));
  ASSERT_TRUE(writer->Commit());
  EXPECT_EQ(ReadText(private_file), "new");
  // The replaced file keeps 0600, not the 0644 a new file gets under this umask.
  EXPECT_EQ(ModeOf(private_file), ShownMode(0600));
}

TEST(AtomicFileWriterTest, ThroughALinkTheFileItNamesChangesAndTheLinkStays) {
  // Skipped where the scratch helpers report no support for symbolic links.
  if (!testing::kSymlinks) GTEST_SKIP() << "no symbolic links here";
  ScratchDir dir;
  const std::string target = dir.Write("real.prg", "stale");
  const std::string link = dir.Sub("link.prg");
  std::filesystem::create_symlink(ToFsPath(target), ToFsPath(link));
  Result<AtomicFileWriter> writer = AtomicFileWriter::Open(link);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->Write("fresh"));
  ASSERT_TRUE(writer->Commit());
  // The link is still a link, and the file it names now holds the new bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(ToFsPath(link)));
  EXPECT_EQ(ReadText(target), "fresh");
}

#ifndef _WIN32
TEST(AtomicFileWriterTest, AFifoTakesTheBytesAsTheyCome) {
  ScratchDir dir;
  const std::string fifo = dir.Sub("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits for a reader, so the reader starts on its own thread before
  // Open.
  std::thread reader([&] { received = ReadText(fifo); });
  Result<AtomicFileWriter> writer = AtomicFileWriter::Open(fifo);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->Write("streamed"));
  ASSERT_TRUE(writer->Commit());
  reader.join();
  EXPECT_EQ(received, "streamed");
  // The FIFO is the only entry, since the direct route makes no temporary file.
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"pipe"});
}
#endif

TEST(AtomicFileWriterTest, AMissingFolderIsAnError) {
  ScratchDir dir;
  // Open reports failure instead of creating the missing folders.
  EXPECT_FALSE(AtomicFileWriter::Open(dir.Sub("no/such/file.prg")));
}

}  // namespace
}  // namespace kelvo::platform
