/*
 * Tests UploadSource's reads, byte count and refusals, and the client's upload size limit against
 * a test device. Drain calls Read until it returns zero or fails, so each test sees either the
 * whole content or the first error.
 */
#include "internal/api/upload_source.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/api/client.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::api {
namespace {

using kelvo::testing::TestDevice;
using platform::testing::ScratchDir;

// Reads the whole source in pieces of `piece` bytes.
Result<std::string> Drain(UploadSource& source, std::size_t piece) {
  std::string all;
  std::vector<char> buffer(piece);
  for (;;) {
    Result<std::size_t> got = source.Read(buffer.data(), buffer.size());
    if (!got) return tl::unexpected(got.error());
    if (*got == 0) return all;
    all.append(buffer.data(), *got);
  }
}

TEST(UploadSourceTest, ReadsAFileWholeAndCountsIt) {
  ScratchDir scratch;
  const std::string path = scratch.Write("a.prg", std::string(1000, 'a'));
  Result<UploadSource> source = UploadSource::Open(path);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->size(), 1000u);
  // With 300-byte pieces the 1000 bytes arrive as 300, 300, 300 and 100 before the zero, so the
  // count is checked across a short last piece.
  Result<std::string> all = Drain(*source, 300);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(*all, std::string(1000, 'a'));
  EXPECT_EQ(source->read(), 1000u);
}

TEST(UploadSourceTest, AFileCutShortWhileSentFails) {
  ScratchDir scratch;
  const std::string path = scratch.Write("shrinks.bin", std::string(1000, 's'));
  Result<UploadSource> source = UploadSource::Open(path);
  ASSERT_TRUE(source) << source.error();
  // The file shrinks after Open recorded its 1000 bytes, so reading stops at 400 and Read reports
  // the change instead of a short success.
  std::filesystem::resize_file(platform::ToFsPath(path), 400);
  Result<std::string> all = Drain(*source, 300);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), path + " ended after 400 of its 1000 bytes: it changed while being sent");
}

TEST(UploadSourceTest, RefusesFoldersAndMissingFiles) {
  ScratchDir scratch;
  // The reasons are the system's messages, for is_a_directory from the folder check and for the
  // errno the failed file open left.
  EXPECT_EQ(UploadSource::Open(scratch.path()).error(),
            "open " + scratch.path() + ": Is a directory");
  const std::string missing = scratch.Sub("none.prg");
  EXPECT_EQ(UploadSource::Open(missing).error(), "open " + missing + ": No such file or directory");
}

class UploadLimitTest : public ::testing::Test {
 protected:
  // Each test gets its own device, and a client aimed at that device's host and port.
  UploadLimitTest() : client_(NewClient(device_.host(), device_.port(), false)) {}
  TestDevice device_;
  Client client_;
};

TEST_F(UploadLimitTest, RefusesAFileLargerThanTheDeviceKeepsBeforeSending) {
  ScratchDir scratch;
  const std::string path = scratch.Write("huge.d64", "");
  // One byte over the limit; the expected message states the file's size and the limit, one byte
  // apart.
  std::filesystem::resize_file(platform::ToFsPath(path), kMaxRestUpload + 1);
  Result<Response> response = client_.DrivesMountUpload("a", path, "", "");
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find(path + " (16777217 bytes) is larger than the 16777216 bytes"),
            std::string::npos)
      << response.error();
  EXPECT_NE(response.error().find("kelvo fs upload"), std::string::npos) << response.error();
  // No request reached the device, so the size is refused before anything is sent.
  EXPECT_EQ(device_.RequestCount(), 0u);
}

TEST_F(UploadLimitTest, SendsAFileOfExactlyTheLimit) {
  device_.SetBodyMode(kelvo::testing::BodyMode::kDigest);
  ScratchDir scratch;
  const std::string path = scratch.Write("full.d64", "");
  // A file of exactly the limit must go through whole: both the client's count and the device's
  // body size equal kMaxRestUpload, and the device saw the body complete.
  std::filesystem::resize_file(platform::ToFsPath(path), kMaxRestUpload);
  std::uint64_t sent = 0;
  Result<Response> response = client_.MachineWriteMemFile("0400", path, &sent);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(sent, kMaxRestUpload);
  EXPECT_EQ(device_.LastRequest().body_size, kMaxRestUpload);
  EXPECT_TRUE(device_.LastRequest().complete);
}

}  // namespace
}  // namespace kelvo::api
