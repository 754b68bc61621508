// The FTP file operations of the client against real FTP servers started on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/api/client.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/ftpfake/real_ftp_server.h"

namespace kelvo::api {
namespace {

namespace fs = std::filesystem;
using kelvo::testing::RealFTPServer;
using kelvo::testing::RealFTPServerKind;
using platform::testing::ScratchDir;

// The bytes of a file exactly as stored, read in binary, for comparing against what was uploaded
// or downloaded.
std::string ReadServerFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs once for each real server kind; DeviceClient reaches the loopback server through FTPPort.
class FTPRealServerTest : public kelvo::testing::RealFTPServerTest {
 protected:
  Client DeviceClient() {
    Client client = NewClient(server().host(), 80, false);
    client.FTPPort = server().port();
    return client;
  }
};

TEST_P(FTPRealServerTest, UploadListDownloadRenameDelete) {
  Client client = DeviceClient();
  ScratchDir scratch;
  // 6 MiB and one byte, an odd size, compared byte for byte after each transfer.
  std::string content = kelvo::testing::TestPayload(6 * 1024 * 1024 + 1, 7);
  std::string local = scratch.Write("disk.dnp", content);

  // Neither new nor deeper exists yet: the upload creates the folders down to the target.
  Result<std::uint64_t> uploaded = client.FTPUpload(local, "/USB0/new/deeper/disk.dnp");
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_TRUE(ReadServerFile(server().root() / "USB0/new/deeper/disk.dnp") == content);

  // Listing the parent shows only the new folder, as a directory.
  Result<std::vector<FileEntry>> entries = client.FTPList("/USB0/new");
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Name, "deeper");
  EXPECT_TRUE((*entries)[0].IsDir);
  EXPECT_EQ((*entries)[0].Type, "dir");
  entries = client.FTPList("/USB0/new/deeper");
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Name, "disk.dnp");
  EXPECT_EQ((*entries)[0].Size, content.size());
  EXPECT_EQ((*entries)[0].Type, "file");

  std::string back = scratch.Sub("back/disk.dnp");
  Status downloaded = client.FTPDownload("/USB0/new/deeper/disk.dnp", back);
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_TRUE(ReadServerFile(back) == content);

  // The rename also moves the file from one top folder to another.
  ASSERT_TRUE(client.FTPRename("/USB0/new/deeper/disk.dnp", "/SD/disk.dnp"));
  EXPECT_TRUE(fs::exists(server().root() / "SD/disk.dnp"));
  // A folder that still holds one is refused with the server's 550 under the client's own prefix;
  // deleting the innermost first then succeeds.
  Status not_empty = client.FTPDeleteDir("/USB0/new");
  ASSERT_FALSE(not_empty);
  EXPECT_TRUE(not_empty.error().starts_with("failed to delete directory: 550 "))
      << not_empty.error();
  ASSERT_TRUE(client.FTPDeleteDir("/USB0/new/deeper"));
  ASSERT_TRUE(client.FTPDeleteDir("/USB0/new"));
  ASSERT_TRUE(client.FTPDelete("/SD/disk.dnp"));
  EXPECT_TRUE(fs::is_empty(server().root() / "SD"));
  EXPECT_TRUE(fs::is_empty(server().root() / "USB0"));

  // Unlike the upload, FTPMkdir makes no parents: an existing folder and a missing parent are both
  // refused with 550.
  Status exists = client.FTPMkdir("/SD");
  ASSERT_FALSE(exists);
  EXPECT_TRUE(exists.error().starts_with("failed to create directory: 550 ")) << exists.error();
  Status no_parent = client.FTPMkdir("/SD/missing/new");
  ASSERT_FALSE(no_parent);
  EXPECT_TRUE(no_parent.error().starts_with("failed to create directory: 550 "))
      << no_parent.error();
}

// A refused download must not leave behind the local folder it would have written into.
TEST_P(FTPRealServerTest, DownloadOfAMissingFileCreatesNothing) {
  ScratchDir scratch;
  Status downloaded = DeviceClient().FTPDownload("/SD/missing.prg", scratch.Sub("out/x.prg"));
  ASSERT_FALSE(downloaded);
  EXPECT_TRUE(downloaded.error().starts_with("FTP download failed: 550 ")) << downloaded.error();
  EXPECT_FALSE(fs::exists(scratch.Sub("out")));
}

INSTANTIATE_TEST_SUITE_P(Servers, FTPRealServerTest, kelvo::testing::AllRealFTPServers(),
                         kelvo::testing::RealFTPServerName);

// With pyftpdlib started to require a password, the default one is refused with 530, and setting
// Password lets the same call succeed; the test is skipped when pyftpdlib is missing.
TEST(FTPRealServerPasswordTest, ThePasswordSettingLogsIn) {
  if (auto missing = RealFTPServer::Missing(RealFTPServerKind::kPyftpdlib))
    GTEST_SKIP() << *missing;
  RealFTPServer::Options options;
  options.password = "sesame";
  auto server = RealFTPServer::Start(RealFTPServerKind::kPyftpdlib, options);
  ASSERT_TRUE(server) << server.error();
  Client client = NewClient((*server)->host(), 80, false);
  client.FTPPort = (*server)->port();
  Status refused = client.FTPMkdir("/SD/x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "FTP login failed: 530 Authentication failed.");
  client.Password = "sesame";
  Status made = client.FTPMkdir("/SD/x");
  EXPECT_TRUE(made) << made.error();
}

}  // namespace
}  // namespace kelvo::api
