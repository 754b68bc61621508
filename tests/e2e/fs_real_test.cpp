// The `fs` commands against real FTP servers: pyftpdlib (MLSD, EPSV, UTF8, a password asked
// for) and vsftpd (LIST only, PASV, logged in at once), each on port 21 of a loopback
// address of its own.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/fs_servers.h"
#include "tests/ftpfake/real_ftp_server.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary; it is used on files under the server's root folder.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on newlines and drops them, so a final newline adds no empty last element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FsRealServerTest : public ::testing::TestWithParam<RealFTPServerKind> {
 protected:
  void SetUp() override {
    // When the server kind is not installed, Missing gives the reason and the test is skipped
    // instead of failed.
    if (std::optional<std::string> missing = RealFTPServer::Missing(GetParam())) {
      GTEST_SKIP() << *missing;
    }
    std::optional<std::string> address = FreeLoopbackAddress();
    // Binding port 21 needs root, so without it the test is skipped.
    if (!address) GTEST_SKIP() << "no loopback address with a free port 21 (needs root)";
    RealFTPServer::Options options;
    options.address = *address;
    options.port = kFTPPort;
    Result<std::unique_ptr<RealFTPServer>> started = RealFTPServer::Start(GetParam(), options);
    ASSERT_TRUE(started) << "starting the FTP server failed: " << started.error();
    server_ = std::move(*started);
  }

  RunResult Run(const std::vector<std::string>& args) const {
    // RunAt sets KELVO_HOST to the server's address; the port stays 21.
    return RunAt(sandbox_, server_->host(), args);
  }

  std::unique_ptr<RealFTPServer> server_;
  Sandbox sandbox_;
};

TEST_P(FsRealServerTest, LsTableAndJSON) {
  server_->WriteFile("USB0/b.prg", std::string(1234, 'b'));
  server_->MakeDir("USB0/games");

  RunResult text = Run({"fs", "ls", "/USB0"});
  ASSERT_EQ(text.status, 0) << text;
  EXPECT_EQ(text.err, "");
  std::vector<std::string> lines = Lines(text.out);
  // The six lines are the heading, a blank line, the column header, the rule and two rows.
  ASSERT_EQ(lines.size(), 6u) << text.out;
  EXPECT_EQ(lines[0], "📁 /USB0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "      Name   Type  Size  ");
  EXPECT_EQ(lines[3], "----  -----  ----  ----  ");
  // pyftpdlib lists in the order of the folder on disk, vsftpd sorts.
  std::vector<std::string> rows(lines.begin() + 4, lines.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows,
            (std::vector<std::string>{"📁     games  dir   -     ", "📄     b.prg  file  1234  "}));

  RunResult json = Run({"fs", "ls", "/USB0", "--json"});
  ASSERT_EQ(json.status, 0) << json;
  nlohmann::ordered_json entries = nlohmann::ordered_json::parse(json.out);
  ASSERT_TRUE(entries.is_array());
  ASSERT_EQ(entries.size(), 2u) << json.out;
  for (const auto& entry : entries) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) keys.push_back(key);
    // ordered_json keeps the written key order, so this checks the order kelvo emits.
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Size", "IsDir", "Type"}));
    const bool dir = entry["Name"] == "games";
    EXPECT_EQ(entry["IsDir"], dir);
    EXPECT_EQ(entry["Type"], dir ? "dir" : "file");
    // A directory's size is whatever the server reports.
    if (dir) {
      EXPECT_TRUE(entry["Size"].is_number_unsigned());
    } else {
      EXPECT_EQ(entry["Name"], "b.prg");
      EXPECT_EQ(entry["Size"], 1234);
    }
  }
}

TEST_P(FsRealServerTest, UploadAndDownloadRoundTrip) {
  // Larger than one transfer buffer, and not a multiple of it.
  const std::string payload = TestPayload(3 * 1024 * 1024 + 17);
  sandbox_.work().WriteFile("game.prg", payload);

  // Neither new nor deeper exists on the server, so the upload has to create them; the download
  // likewise creates out/sub locally.
  RunResult up = Run({"fs", "upload", "game.prg", "/USB0/new/deeper/game.prg"});
  ASSERT_EQ(up.status, 0) << up;
  EXPECT_EQ(up.out,
            "ℹ Uploading game.prg to /USB0/new/deeper/game.prg...\n"
            "✓ Uploaded game.prg\n"
            "  local: game.prg\n"
            "  remote: /USB0/new/deeper/game.prg\n"
            "  size: 3145745 bytes\n");
  EXPECT_TRUE(ReadBytes(server_->root() / "USB0/new/deeper/game.prg") == payload);

  RunResult down = Run({"fs", "download", "/USB0/new/deeper/game.prg", "out/sub/copy.prg"});
  ASSERT_EQ(down.status, 0) << down;
  EXPECT_EQ(down.out,
            "ℹ Downloading /USB0/new/deeper/game.prg to out/sub/copy.prg...\n"
            "✓ Downloaded game.prg\n"
            "  local: out/sub/copy.prg\n"
            "  remote: /USB0/new/deeper/game.prg\n"
            "  size: 3145745 bytes\n");
  EXPECT_TRUE(sandbox_.work().ReadFile("out/sub/copy.prg") == payload);
}

TEST_P(FsRealServerTest, FailedDownloadLeavesTheExistingFileAlone) {
  sandbox_.work().WriteFile("keep.prg", "precious");
  RunResult run = Run({"fs", "download", "/USB0/missing.prg", "keep.prg"});
  EXPECT_EQ(run.status, 1);
  // rfind at position 0 is a prefix test: the error must begin with this text, while the rest of
  // the server's 550 reply varies.
  EXPECT_EQ(run.err.rfind("✗ Error: Download failed\n  - FTP download failed: 550 ", 0), 0u)
      << run.err;
  EXPECT_EQ(sandbox_.work().ReadFile("keep.prg"), "precious");
  // keep.prg is the only entry left, so no partial or temporary file stayed beside it.
  EXPECT_EQ(FolderNames(sandbox_.work().path()), std::vector<std::string>{"keep.prg"});
}

TEST_P(FsRealServerTest, ManagesFilesAndDirectories) {
  server_->WriteFile("SD/game.prg", "game bytes");
  TempDir temp;

  RunResult mkdir = Run({"fs", "mkdir", "/SD/backups"});
  EXPECT_EQ(mkdir.status, 0) << mkdir;
  EXPECT_TRUE(fs::is_directory(server_->root() / "SD/backups"));

  // cp between two device paths runs with TMPDIR set to a fresh folder, which must be empty
  // afterwards.
  RunResult cp = RunAt(sandbox_, server_->host(), {"fs", "cp", "/SD/game.prg", "/SD/backups/a.prg"},
                       {{"TMPDIR", temp.path()}});
  EXPECT_EQ(cp.status, 0) << cp;
  EXPECT_EQ(ReadBytes(server_->root() / "SD/backups/a.prg"), "game bytes");
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{});

  RunResult mv = Run({"fs", "mv", "/SD/backups/a.prg", "/SD/backups/b.prg"});
  EXPECT_EQ(mv.status, 0) << mv;
  EXPECT_TRUE(fs::exists(server_->root() / "SD/backups/b.prg"));

  // Not empty: both DELE and RMD are refused, and the RMD refusal is the one reported.
  RunResult full = Run({"fs", "rm", "/SD/backups"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err.rfind("✗ Error: Failed to delete\n  - failed to delete directory: 550 ", 0),
            0u)
      << full.err;

  RunResult file = Run({"fs", "rm", "/SD/backups/b.prg"});
  EXPECT_EQ(file.status, 0) << file;
  // The folder can be removed once the file in it is gone.
  RunResult dir = Run({"fs", "rm", "/SD/backups"});
  EXPECT_EQ(dir.status, 0) << dir;
  EXPECT_EQ(dir.out, "✓ Deleted\n  path: /SD/backups\n");
  EXPECT_FALSE(fs::exists(server_->root() / "SD/backups"));
}

// Each real server kind is one case, named by RealFTPServerName.
INSTANTIATE_TEST_SUITE_P(Servers, FsRealServerTest, AllRealFTPServers(), RealFTPServerName);

}  // namespace
}  // namespace kelvo::testing
