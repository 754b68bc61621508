// The client against real FTP servers started on loopback by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/ftp/conn.h"
#include "tests/ftpfake/real_ftp_server.h"

namespace kelvo::ftp {
namespace {

using testing::RealFTPServerKind;

// Runs once for each real server. server() gives its host, its port and the root directory on
// disk, so a test can check what the client did without using FTP.
class ConnRealServerTest : public testing::RealFTPServerTest {
 protected:
  // Dials with a 30-second limit and logs in anonymously. A failed dial records a non-fatal
  // failure and returns nullptr, so each caller asserts on the pointer before using it.
  std::unique_ptr<Conn> Connect() {
    Result<std::unique_ptr<Conn>> conn =
        Conn::Dial(server().host(), server().port(), std::chrono::seconds(30));
    EXPECT_TRUE(conn) << conn.error();
    if (!conn) return nullptr;
    // A refused login is only recorded. The connection is still returned.
    Status login = (*conn)->Login("anonymous", "guestpass");
    EXPECT_TRUE(login) << login.error();
    return std::move(*conn);
  }

  // Reads the file straight from the server's directory in binary mode, so an upload can be
  // compared with what actually reached the disk.
  std::string ReadRoot(const std::string& relative) {
    std::ifstream in(server().root() / relative, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
};

TEST_P(ConnRealServerTest, FeaturesDecideListingCommand) {
  std::unique_ptr<Conn> conn = Connect();
  ASSERT_TRUE(conn);
  // pyftpdlib lists MLST (so MLSD is used), vsftpd does not (LIST); both offer EPSV and UTF8.
  EXPECT_EQ(conn->features().contains("MLST"), GetParam() == RealFTPServerKind::kPyftpdlib);
  EXPECT_TRUE(conn->features().contains("EPSV"));
  EXPECT_TRUE(conn->features().contains("UTF8"));
}

TEST_P(ConnRealServerTest, MultiMegabyteRoundTripAndDirectoryWork) {
  // The size is 5 MiB plus 3 bytes. With the 1 MiB read buffer below, that is five full reads,
  // then a 3-byte read, then 0.
  std::string content = testing::TestPayload(5 * 1024 * 1024 + 3);
  // Written directly to disk, so the retrieve below does not depend on Stor.
  server().WriteFile("SD/ready.bin", content);
  std::unique_ptr<Conn> conn = Connect();
  ASSERT_TRUE(conn);

  ASSERT_TRUE(conn->MakeDir("/USB0/games"));
  EXPECT_FALSE(conn->MakeDir("/USB0/games")) << "the directory exists already";
  std::size_t offset = 0;
  Status stored =
      conn->Stor("/USB0/games/up.bin", [&](std::span<char> buffer) -> Result<std::size_t> {
        std::size_t n = std::min(buffer.size(), content.size() - offset);
        std::copy_n(content.data() + offset, n, buffer.data());
        offset += n;
        return n;
      });
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(ReadRoot("USB0/games/up.bin") == content);

  Result<std::unique_ptr<Transfer>> transfer = conn->Retr("/SD/ready.bin");
  ASSERT_TRUE(transfer) << transfer.error();
  std::string back;
  std::vector<char> buffer(1 << 20);
  // A read of 0 means the data connection has ended.
  for (;;) {
    Result<std::size_t> n = (*transfer)->Read(buffer);
    ASSERT_TRUE(n) << n.error();
    if (*n == 0) break;
    back.append(buffer.data(), *n);
  }
  // The closing status is checked separately, since a read loop that ended on 0 does not report
  // it.
  Status closed = (*transfer)->Close();
  EXPECT_TRUE(closed) << closed.error();
  EXPECT_TRUE(back == content) << "retrieved " << back.size() << " bytes";

  Result<std::vector<Entry>> entries = conn->List("/USB0/games");
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "up.bin");
  EXPECT_EQ((*entries)[0].size, content.size());
  EXPECT_EQ((*entries)[0].type, EntryType::kFile);

  // A target name containing a space checks that the name is kept whole on the way and in the
  // listing read back.
  ASSERT_TRUE(conn->Rename("/USB0/games/up.bin", "/USB0/games/moved bin"));
  entries = conn->List("/USB0/games");
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "moved bin");

  // RemoveDir has to fail while the file is there. A second Delete fails because the file is gone,
  // and RemoveDir then succeeds.
  EXPECT_FALSE(conn->RemoveDir("/USB0/games")) << "not empty";
  ASSERT_TRUE(conn->Delete("/USB0/games/moved bin"));
  EXPECT_FALSE(conn->Delete("/USB0/games/moved bin"));
  ASSERT_TRUE(conn->RemoveDir("/USB0/games"));

  // Once games is removed, the root holds only the two top directories. Servers list them in any
  // order, so the names are sorted first.
  entries = conn->List("/");
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> names;
  for (const Entry& entry : *entries) {
    EXPECT_EQ(entry.type, EntryType::kDir) << entry.name;
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SD", "USB0"}));
  // Checked on the server's disk as well as through the listing.
  EXPECT_FALSE(std::filesystem::exists(server().root() / "USB0/games"));
}

TEST_P(ConnRealServerTest, RefusedCommandsCarryTheServersReply) {
  std::unique_ptr<Conn> conn = Connect();
  ASSERT_TRUE(conn);
  Result<std::unique_ptr<Transfer>> missing = conn->Retr("/no-such-file");
  ASSERT_FALSE(missing);
  // Only the code is compared, because the text after it differs between servers.
  EXPECT_TRUE(missing.error().starts_with("550 ")) << missing.error();
  Result<std::vector<Entry>> listing = conn->List("/no-such-dir");
  // vsftpd lists a missing path as empty; pyftpdlib refuses it.
  if (GetParam() == RealFTPServerKind::kPyftpdlib) {
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "501 No such directory.");
  } else {
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_TRUE(listing->empty());
  }
}

// Each test runs once for every server in AllRealFTPServers, and RealFTPServerName names each run.
INSTANTIATE_TEST_SUITE_P(Servers, ConnRealServerTest, testing::AllRealFTPServers(),
                         testing::RealFTPServerName);

}  // namespace
}  // namespace kelvo::ftp
