#pragma once

// The program's settings, resolved from four layers in falling precedence: a global flag
// given on the command line, an environment variable (KELVO_ and the key in upper case;
// set but empty counts as unset), the configuration file, the built-in default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::config {

struct Config {
  std::string Host = "localhost";  // key host
  std::int64_t Port = 80;          // key port
  bool Verbose = false;            // key verbose
  bool JSON = false;               // key json
  // Key password: the device's network password. A secret: nothing ever prints it.
  std::string Password;
  // Key ftp_port: the device FTP server's port, 1 to 65535. Not shown by `config show`.
  std::uint16_t FTPPort = 21;
  // What the user should hear about the settings that is no error: the keys of the file
  // that set nothing, each with the known key nearest to it.
  std::vector<std::string> Warnings;
  // Where each setting that is no default came from, by key: the flag ("--host"), the
  // environment variable ("KELVO_HOST") or the configuration file's path.
  std::map<std::string, std::string> Origins;
};

// The global flags that were given on the command line; they beat every other layer.
struct FlagOverrides {
  std::optional<std::string> Host;
  std::optional<std::int64_t> Port;
  std::optional<bool> Verbose;
  std::optional<bool> JSON;
};

// A fresh record from the layers. Reads the environment and at most one file; writes
// nothing. Fails with "error reading config file: ..." when the file found cannot be read
// or parsed (naming the file), and with "error unmarshaling config: ..." when a value cannot
// be converted or a password holds a control character; those end with where the value
// came from: "(from KELVO_PORT)" or "(in <path>, line 3)".
Result<Config> Load(const FlagOverrides& flags = {});

// Writes kDefaultConfigContent to GetConfigPath(), creating its folders (0755, less the
// umask) and the file (0600: it may come to hold the password). Never replaces anything
// already there; that refusal says how to start afresh.
Status CreateDefaultConfig();

// `.config/kelvo/config.toml` in the home directory, or "" when the home is unknown.
// Does not look at the disk.
std::string GetConfigPath();

inline constexpr std::string_view kDefaultConfigContent =
    "# kelvo Configuration File\n"
    "# C64 Ultimate CLI Tool\n"
    "\n"
    "# C64 Ultimate hostname or IP address\n"
    "host = \"localhost\"\n"
    "\n"
    "# HTTP port (default: 80)\n"
    "port = 80\n"
    "\n"
    "# Optional: FTP port, for the fs commands (default: 21)\n"
    "# ftp_port = 21\n"
    "\n"
    "# Optional: the device's network password (Network Settings on the device).\n"
    "# Keep this file private when you set it.\n"
    "# password = \"\"\n"
    "\n"
    "# Example for a specific C64 Ultimate on network:\n"
    "# host = \"192.168.1.100\"\n"
    "# port = 80\n";

}  // namespace kelvo::config
