// The test doubles themselves: what other tests rely on when they script the fake server or
// start a real one.

#include "tests/ftpfake/fake_ftp_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "internal/ftp/conn.h"
#include "tests/ftpfake/real_ftp_server.h"

namespace kelvo::testing {
namespace {

using ftp::Conn;
using ftp::Entry;
using ftp::EntryType;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed dial
// returns nullptr, which callers ASSERT on.
std::unique_ptr<Conn> Connect(const std::string& host, std::uint16_t port) {
  Result<std::unique_ptr<Conn>> conn = Conn::Dial(host, port, std::chrono::seconds(30));
  EXPECT_TRUE(conn) << conn.error();
  if (!conn) return nullptr;
  Status login = (*conn)->Login("anonymous", "guestpass");
  EXPECT_TRUE(login) << login.error();
  return std::move(*conn);
}

// Only /SD/games/a.prg exists, so nothing under /USB0 can be made. /SD is not empty, so it cannot
// be removed, and a directory cannot be deleted as a file. The rename must carry the file along
// with its directory.
TEST(FakeFTPServerTest, FileTreeBehavesLikeAFileSystem) {
  FakeFTPServer server;
  server.AddFile("/SD/games/a.prg", "aaaa");
  std::unique_ptr<Conn> conn = Connect(server.host(), server.port());
  ASSERT_TRUE(conn);
  EXPECT_FALSE(conn->MakeDir("/USB0/sub")) << "no parent";
  EXPECT_FALSE(conn->RemoveDir("/SD")) << "not empty";
  EXPECT_FALSE(conn->Delete("/SD/games")) << "a directory";
  EXPECT_FALSE(conn->Stor("/USB0/x.prg", [](std::span<char>) -> Result<std::size_t> { return 0; }))
      << "no parent";
  ASSERT_TRUE(conn->Rename("/SD/games", "/SD/old"));
  Result<std::unique_ptr<ftp::Transfer>> moved = conn->Retr("/SD/old/a.prg");
  ASSERT_TRUE(moved) << moved.error();
  ASSERT_TRUE((*moved)->Close());
  // Dropping the connection ends the server's session, which File and HasDir wait for.
  conn.reset();
  EXPECT_EQ(server.File("/SD/old/a.prg"), "aaaa");
  EXPECT_FALSE(server.HasDir("/SD/games"));
}

TEST(FakeFTPServerTest, ListsTheTreeInBothForms) {
  // One pass advertises MLSD and the other advertises nothing, so the client must fall back to
  // LIST. Both must list only the direct children of /SD, b.prg then sub.
  for (bool mlsd : {true, false}) {
    FakeFTPServer::Options options;
    if (!mlsd) options.features = {};
    FakeFTPServer server(options);
    server.AddFile("/SD/b.prg", "bb");
    server.AddDir("/SD/sub");
    server.AddFile("/SD/sub/deeper.prg", "not listed");
    std::unique_ptr<Conn> conn = Connect(server.host(), server.port());
    ASSERT_TRUE(conn);
    Result<std::vector<Entry>> entries = conn->List("/SD");
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u) << mlsd;
    EXPECT_EQ((*entries)[0].name, "b.prg");
    EXPECT_EQ((*entries)[0].size, 2u);
    EXPECT_EQ((*entries)[1].name, "sub");
    EXPECT_EQ((*entries)[1].type, EntryType::kDir);
  }
}

TEST(FakeFTPServerTest, StopsWhileAClientStillHoldsItsConnection) {
  std::unique_ptr<Conn> conn;
  Result<std::unique_ptr<ftp::Transfer>> transfer = Fail("not started");
  {
    FakeFTPServer server;
    // 16 MiB is far more than the socket buffers hold, so the server thread blocks in a send.
    // Leaving the block runs the destructor, which must unblock it through the tracked socket.
    server.AddFile("/a", std::string(16 << 20, 'a'));
    conn = Connect(server.host(), server.port());
    ASSERT_TRUE(conn);
    // The server is stuck sending data that the client never reads.
    transfer = conn->Retr("/a");
    ASSERT_TRUE(transfer) << transfer.error();
  }
  // Reaching this line is the test; the client then learns that the server went away.
  std::vector<char> buffer(1 << 20);
  // Starts at 1 so the loop runs at least once. It reads until an error or the end of data, after
  // which Close must fail because no closing reply comes.
  Result<std::size_t> n = std::size_t{1};
  while (n && *n > 0) n = (*transfer)->Read(buffer);
  EXPECT_FALSE((*transfer)->Close());
}

class RealFTPServerCleanupTest : public ::testing::TestWithParam<RealFTPServerKind> {};

TEST_P(RealFTPServerCleanupTest, StopsAndRemovesItsFolder) {
  // Skips when the kind cannot run here. Once the scope ends, both the server's folder and its
  // listening port must be gone.
  if (auto missing = RealFTPServer::Missing(GetParam())) GTEST_SKIP() << *missing;
  std::filesystem::path root;
  std::uint16_t port;
  {
    auto server = RealFTPServer::Start(GetParam());
    ASSERT_TRUE(server) << server.error();
    root = (*server)->root();
    port = (*server)->port();
    EXPECT_TRUE(std::filesystem::is_directory(root / "USB0"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "SD"));
    EXPECT_TRUE(Connect((*server)->host(), port));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_FALSE(Conn::Dial("127.0.0.1", port, std::chrono::seconds(30)));
}

// Runs one instance per kind that AllRealFTPServers gives, each named by RealFTPServerName.
INSTANTIATE_TEST_SUITE_P(Servers, RealFTPServerCleanupTest, AllRealFTPServers(), RealFTPServerName);

}  // namespace
}  // namespace kelvo::testing
