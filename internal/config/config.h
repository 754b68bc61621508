#pragma once

// The program's settings, resolved from four layers in falling precedence: a global flag
// given on the command line, an environment variable (KELVO_ and the key in upper case;
// set but empty counts as unset), the configuration file, the built-in default.
//
// A named device (a `[devices.NAME]` table of the file with host, port, ftp_port and
// password) is chosen by --device, else KELVO_DEVICE, else the file's default_device. Its
// values stand just below the layer that chose it: `--device lab` beats KELVO_HOST but not
// --host; KELVO_DEVICE and default_device beat the file's top-level keys but not KELVO_HOST.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::config {

// A password that Load left out because the host in use is not the one it was set beside:
// where it came from (an origin as in Config::Origins) and the host it is for.
struct PasswordBinding {
  std::string Origin;
  std::string Host;
};

struct Config {
  std::string Host = "localhost";  // key host
  std::int64_t Port = 80;          // key port
  bool Verbose = false;            // key verbose
  bool JSON = false;               // key json
  // Key password: the device's network password. A secret: nothing ever prints it. It is
  // sent only to the host of its own layer: a higher layer that names another host (--host
  // over a device table's password) must bring its own password, or none is sent and
  // WithheldPassword says which was left out.
  std::string Password;
  std::optional<PasswordBinding> WithheldPassword;
  // Key ftp_port: the device FTP server's port, 1 to 65535. Not shown by `config show`.
  std::uint16_t FTPPort = 21;
  // What the user should hear about the settings that is no error: the keys of the file
  // that set nothing, each with the known key nearest to it.
  std::vector<std::string> Warnings;
  // The named device in use, "" for none. Its origin is Origins["device"].
  std::string Device;
  // Where each setting that is no default came from, by key: the flag ("--host"), the
  // environment variable ("KELVO_HOST"), the configuration file's path, or for a value of the
  // named device "[devices.NAME] in <path>".
  std::map<std::string, std::string> Origins;
};

// The global flags that were given on the command line; they beat every other layer.
struct FlagOverrides {
  std::optional<std::string> Host;
  std::optional<std::int64_t> Port;
  std::optional<bool> Verbose;
  std::optional<bool> JSON;
  std::optional<std::string> Device;
};

// A fresh record from the layers. Reads the environment and at most one file; writes
// nothing. Fails with "error reading config file: ..." when the file found cannot be read
// or parsed (naming the file), and with "error unmarshaling config: ..." when a value cannot
// be converted or a password holds a control character; those end with where the value
// came from: "(from KELVO_PORT)" or "(in <path>, line 3)". A device name that the file does
// not define fails with "unknown device ..." and the names it does define.
Result<Config> Load(const FlagOverrides& flags = {});

// Load as if there were no configuration file: the flags, the environment and the defaults,
// for showing what can be shown while the file is broken.
Result<Config> LoadWithoutFile(const FlagOverrides& flags = {});

// The names of the devices in the configuration file that Load reads, sorted; none when
// there is no file. Fails as Load does for a file that cannot be read or parsed.
Result<std::vector<std::string>> DeviceNames();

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
