#pragma once

// kelvo-sim's command line: a handful of flags, each "--name value" or "--name=value".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/sim/firmware.h"
#include "internal/sim/hardware.h"
#include "internal/util/result.h"

namespace kelvo::simapp {

// The default HTTP port: the device's is 80, which only root may open.
inline constexpr std::uint16_t kDefaultHTTPPort = 6464;

struct Options {
  std::string listen = "127.0.0.1";
  std::uint16_t http_port = kDefaultHTTPPort;
  std::uint16_t ftp_port = 21;
  std::optional<std::string> root;  // none: a fresh folder, removed on exit
  std::string password;
  sim::FirmwareVersion firmware = sim::kDefaultFirmware;
  sim::Hardware hardware;
  std::optional<std::string> settings;  // a settings table file; none: the built-in table
  bool help = false;
};

// Fails with a message for an unknown flag, a missing or bad value, or a stray argument.
Result<Options> ParseOptions(const std::vector<std::string>& args);

std::string Usage();

}  // namespace kelvo::simapp
