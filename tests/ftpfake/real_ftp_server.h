#pragma once

// Real FTP servers for tests, started on 127.0.0.1 (or another loopback address) at an ephemeral
// (or a given) port with a fresh root folder and stopped again (with their folder removed) when
// the object goes. pyftpdlib speaks MLSD, EPSV
// and UTF8 and asks anonymous users for a password (331); vsftpd has no MLSD (LIST only) and
// logs anonymous users in at once (230).
//
//   class MyTest : public kelvo::testing::RealFTPServerTest {};
//   TEST_P(MyTest, RoundTrip) { ... server().port() ... server().root() ... }
//   INSTANTIATE_TEST_SUITE_P(Servers, MyTest, kelvo::testing::AllRealFTPServers(),
//                            kelvo::testing::RealFTPServerName);

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "internal/util/result.h"

namespace kelvo::testing {

enum class RealFTPServerKind { kPyftpdlib, kVsftpd };

// The test log names the server instead of dumping the enum's bytes.
void PrintTo(RealFTPServerKind kind, std::ostream* os);

class RealFTPServer {
 public:
  struct Options {
    // pyftpdlib only: every login must give this password (any password when empty).
    std::string password;
    std::string address = "127.0.0.1";  // an IPv4 loopback address
    std::uint16_t port = 0;             // 0: a free one
  };

  // Why the server cannot run on this machine (its program is missing), or nothing.
  static std::optional<std::string> Missing(RealFTPServerKind kind);
  // Starts the server and waits until it greets; an error says what went wrong (with its log).
  static Result<std::unique_ptr<RealFTPServer>> Start(RealFTPServerKind kind,
                                                      const Options& options);
  static Result<std::unique_ptr<RealFTPServer>> Start(RealFTPServerKind kind);
  ~RealFTPServer();
  RealFTPServer(const RealFTPServer&) = delete;
  RealFTPServer& operator=(const RealFTPServer&) = delete;

  RealFTPServerKind kind() const { return kind_; }
  const std::string& host() const { return address_; }
  std::uint16_t port() const { return port_; }
  // The folder the server shows as "/". Like the device's storage it holds the writable folders
  // "USB0" and "SD"; the root itself stays read-only (vsftpd refuses anonymous users a
  // writable root).
  const std::filesystem::path& root() const { return root_; }

  // Puts a file or folder (and the folders above it) under the root, owned and writable by the
  // user the server works as.
  void WriteFile(std::string_view relative, std::string_view content) const;
  void MakeDir(std::string_view relative) const;

 private:
  RealFTPServer(RealFTPServerKind kind, std::filesystem::path base);
  Status Launch(const Options& options);
  Status WaitForGreeting();
  void Adopt(const std::filesystem::path& path) const;
  std::string Log() const;

  RealFTPServerKind kind_;
  std::filesystem::path base_;  // holds root/, the configuration and the log
  std::filesystem::path root_;
  std::string address_ = "127.0.0.1";
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  uid_t uid_ = 0;  // the server's user for files under the root
  gid_t gid_ = 0;
};

// A parameterised fixture: SetUp starts the server named by the parameter, or skips the test
// when that server's program is not installed.
class RealFTPServerTest : public ::testing::TestWithParam<RealFTPServerKind> {
 protected:
  void SetUp() override;
  RealFTPServer& server() { return *server_; }

  std::unique_ptr<RealFTPServer> server_;
};

inline auto AllRealFTPServers() {
  return ::testing::Values(RealFTPServerKind::kPyftpdlib, RealFTPServerKind::kVsftpd);
}
std::string RealFTPServerName(const ::testing::TestParamInfo<RealFTPServerKind>& info);

// `size` bytes of a fixed pseudo-random sequence: every byte value, no repeating pattern.
std::string TestPayload(std::size_t size, std::uint32_t seed = 1);

}  // namespace kelvo::testing
