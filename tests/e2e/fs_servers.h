#pragma once

// What the `fs` tests share: the program always dials port 21 of the configured host, so
// every FTP server of these tests listens on port 21 of a loopback address of its own
// (127.0.0.0/8 is loopback as a whole), which lets test processes run side by side.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/run.h"

namespace kelvo::testing {

inline constexpr std::uint16_t kFTPPort = 21;

// A loopback address whose port 21 nobody holds, or nothing when none can be had (binding
// port 21 takes root). Addresses are spread by process id and handed out once each.
inline std::optional<std::string> FreeLoopbackAddress() {
  constexpr std::uint32_t kSpan = 250u * 256u * 254u;
  static std::uint32_t next = (static_cast<std::uint32_t>(::getpid()) * 97u) % kSpan;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::uint32_t n = next++ % kSpan;
    const std::string address =
        fmt::format("127.{}.{}.{}", 2 + n / (256u * 254u), (n / 254u) % 256u, 1 + n % 254u);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kFTPPort);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    const int error = errno;
    ::close(fd);
    if (bound) return address;
    if (error == EACCES) return std::nullopt;
  }
  return std::nullopt;
}

// Runs kelvo against the device at `host`, with extra environment on top.
inline RunResult RunAt(const Sandbox& sandbox, const std::string& host,
                       const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = {}) {
  env["KELVO_HOST"] = host;
  return sandbox.Run(args, {.env = env});
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One aligned key-value line of text output.
inline std::string KeyValueLine(const std::string& key, const std::string& value) {
  return fmt::format("  {:<18} {}\n", key + ":", value);
}

}  // namespace kelvo::testing
