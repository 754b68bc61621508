#pragma once

// A refusal as the device words it: the HTTP status and the text that goes into the reply's
// `errors` array. The device's subsystems answer from one fixed table of texts, each with
// its status; the ones the simulator gives are here.

#include <string>

#include <tl/expected.hpp>

namespace kelvo::sim {

struct DeviceError {
  int status = 400;
  std::string text;
};

template <typename T>
using DeviceResult = tl::expected<T, DeviceError>;
using DeviceStatus = tl::expected<void, DeviceError>;

inline tl::unexpected<DeviceError> Refuse(int status, std::string text) {
  return tl::unexpected<DeviceError>(DeviceError{status, std::move(text)});
}

namespace subsys {

inline tl::unexpected<DeviceError> CannotOpenFile() { return Refuse(404, "Cannot open file"); }
inline tl::unexpected<DeviceError> WrongFileFormat() {
  return Refuse(415, "Error detected in file format");
}
inline tl::unexpected<DeviceError> ROMNotFound() { return Refuse(412, "Drive ROM not found"); }
inline tl::unexpected<DeviceError> ROMInvalid() { return Refuse(412, "Drive ROM is invalid"); }
inline tl::unexpected<DeviceError> UndefinedCommand() {
  return Refuse(500, "Undefined subsystem command");
}
inline tl::unexpected<DeviceError> InvalidSongNumber() {
  return Refuse(400, "Invalid Song Number Requested");
}
inline tl::unexpected<DeviceError> SIDRollover() { return Refuse(415, "SID File Memory Rollover"); }

}  // namespace subsys
}  // namespace kelvo::sim
