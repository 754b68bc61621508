#pragma once

// One end-to-end run against the recording test device: a fresh sandbox (HOME and working
// folder) and a device, with every run pointed at the device by --host and --port.

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::testing {

class DeviceSession {
 public:
  TestDevice device;
  Sandbox sandbox;

  // Runs kelvo with `args` after the device's --host and --port.
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    std::vector<std::string> full = {"--host", device.host(), "--port",
                                     std::to_string(device.port())};
    full.insert(full.end(), args.begin(), args.end());
    return sandbox.Run(full, options);
  }

  // "http://127.0.0.1:<port>" as traces and transport errors show it.
  std::string URL(const std::string& target) const { return device.BaseURL() + target; }

  // The method and target of every request the device saw, in order.
  std::vector<std::string> Seen() const {
    std::vector<std::string> seen;
    for (const RecordedRequest& request : device.Requests()) {
      seen.push_back(request.method + " " + request.target);
    }
    return seen;
  }
};

// A port on which nothing listens: a device that was started and stopped again.
inline int ClosedPort() {
  TestDevice closed;
  return closed.port();
}

}  // namespace kelvo::testing
