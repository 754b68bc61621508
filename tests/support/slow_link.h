#pragma once

// A slow link for end-to-end tests: a network namespace of the test's own, joined to this
// one by a pair of virtual interfaces shaped with tc to about 2 MB/s (and 25 ms each way
// where the kernel has netem), so that a program run inside it (kelvo-sim) is reached as a
// device on a slow network is. Making one needs root and iproute2; where that fails, the
// reason says why and tests skip.

#include <optional>
#include <string>
#include <vector>

namespace kelvo::testing {

class SlowLink {
 public:
  // A link, or nothing with `why_not` set.
  static std::optional<SlowLink> Make(std::string* why_not);
  ~SlowLink();  // removes the namespace, and with it both interfaces
  SlowLink(SlowLink&& other) noexcept;
  SlowLink& operator=(SlowLink&&) = delete;
  SlowLink(const SlowLink&) = delete;

  // The command that runs a program inside the namespace, for SimProcess's launcher.
  std::vector<std::string> Launcher() const { return {"ip", "netns", "exec", name_}; }
  // The namespace's address, for --listen there and --host here.
  const std::string& inner_address() const { return inner_; }
  // Whether the link also has the delay (netem may be missing from the kernel; tbf alone
  // then shapes the rate).
  bool delayed() const { return delayed_; }

 private:
  SlowLink() = default;

  std::string name_;  // of the namespace; empty once moved from
  std::string inner_;
  bool delayed_ = false;
};

}  // namespace kelvo::testing
