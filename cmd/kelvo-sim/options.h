#pragma once

// kelvo-sim's command line: a handful of flags, each "--name value" or "--name=value".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/sim/firmware.h"
#include "internal/sim/hardware.h"
#include "internal/sim/identity.h"
#include "internal/util/result.h"

namespace kelvo::simapp {

// The default HTTP port: the device's is 80, which only root may open.
inline constexpr std::uint16_t kDefaultHTTPPort = 6464;

struct Options {
  std::string listen = "127.0.0.1";
  std::uint16_t http_port = kDefaultHTTPPort;
  std::uint16_t ftp_port = 21;
  // The Ident service's UDP port; unset: the device's 64 when this process may bind it,
  // else off. `ident_off` switches it off whatever the rest says.
  std::optional<std::uint16_t> ident_port;
  bool ident_off = false;
  std::optional<std::string> root;  // none: a fresh folder, removed on exit
  std::string password;
  std::string unique_id = sim::kSimUniqueId;
  sim::FirmwareVersion firmware = sim::kDefaultFirmware;
  sim::Hardware hardware;
  std::optional<std::string> settings;  // a settings table file; none: the built-in table
  // Test hooks of the FTP service (see FTPServer::Options).
  std::uint64_t throttle = 0;
  std::chrono::milliseconds hold{0};
  bool trace_ftp = false;
  std::optional<std::string> roms;      // a folder of ROM images; none: memory reads see RAM
  bool help = false;
};

// Fails with a message for an unknown flag, a missing or bad value, or a stray argument.
Result<Options> ParseOptions(const std::vector<std::string>& args);

// One flag as the help screen and the manual page show it. Every flag takes a value.
struct FlagHelp {
  std::string name;   // "--listen"
  std::string value;  // what the value stands for: "ADDR"
  std::string help;   // lines broken for the help screen's column
};

// The flags in the order of the help screen; the parser accepts these and -h/--help.
const std::vector<FlagHelp>& FlagHelps();

// What kelvo-sim is, broken for the help screen.
inline constexpr char kSummary[] =
    "a simulated C64 Ultimate for kelvo, with the device's REST and FTP services\n"
    "over a storage folder";

std::string Usage();

}  // namespace kelvo::simapp
