#pragma once

// The firmware release kelvo-sim imitates. Releases before 3.15 lack a few routes and limits
// that clients can see; each difference is one question here, so the services ask "does this
// release have X" rather than compare version numbers themselves.

#include <optional>
#include <string_view>

namespace kelvo::sim {

enum class FirmwareVersion { k3_14, k3_15 };

inline constexpr FirmwareVersion kDefaultFirmware = FirmwareVersion::k3_15;

// "3.14" or "3.15"; nothing for any other text.
inline std::optional<FirmwareVersion> ParseFirmwareVersion(std::string_view text) {
  if (text == "3.14") return FirmwareVersion::k3_14;
  if (text == "3.15") return FirmwareVersion::k3_15;
  return std::nullopt;
}

inline constexpr std::string_view FirmwareVersionName(FirmwareVersion version) {
  return version == FirmwareVersion::k3_14 ? "3.14" : "3.15";
}

struct Firmware {
  FirmwareVersion version = kDefaultFirmware;

  constexpr bool AtLeast315() const { return version >= FirmwareVersion::k3_15; }

  // REST
  constexpr bool HasMachineInput() const { return AtLeast315(); }
  constexpr bool HasMenuScreen() const { return AtLeast315(); }
  constexpr bool HTTPIdleTimeout() const { return AtLeast315(); }
  // Before 3.15 a POST with "Content-Length: 0" is never answered.
  constexpr bool AnswersEmptyPost() const { return AtLeast315(); }
  // Before 3.15 g64/g71 mounts fail with 500 "Illegal mount mode / drive type".
  constexpr bool MountsGcrImages() const { return AtLeast315(); }
  // Before 3.15 error messages are not cut to 199 characters.
  constexpr bool CutsMessages() const { return AtLeast315(); }

  // Settings
  // The Drive A/B Settings item "Track Twist" came with 3.15.
  constexpr bool HasTrackTwist() const { return AtLeast315(); }

  // FTP
  // At most 4 sessions; a fifth gets 421 and is closed.
  constexpr bool FTPSessionCap() const { return AtLeast315(); }
  // 300 s without a command closes a session silently.
  constexpr bool FTPIdleTimeout() const { return AtLeast315(); }
};

}  // namespace kelvo::sim
