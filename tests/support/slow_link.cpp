#include "tests/support/slow_link.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <utility>

namespace kelvo::testing {
namespace {

// Runs an iproute2 command quietly; true when it succeeded.
bool Ip(const std::string& command) {
  const std::string line = command + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OnPath(const std::string& program) {
  return Ip("command -v " + program);
}

// Rate and delay as a slow home network gives them; the burst lets a few packets through
// at once, as a real link's queue does.
constexpr char kNetem[] = "netem delay 25ms rate 16mbit limit 1000";
constexpr char kTbf[] = "tbf rate 16mbit burst 32kbit latency 200ms";

}  // namespace

std::optional<SlowLink> SlowLink::Make(std::string* why_not) {
  if (::geteuid() != 0) {
    *why_not = "a network namespace needs root";
    return std::nullopt;
  }
  if (!OnPath("ip") || !OnPath("tc")) {
    *why_not = "ip or tc (iproute2) is missing";
    return std::nullopt;
  }
  // Names unique to this process and link: tests of several processes may run at once.
  static std::atomic<int> counter{0};
  const int n = counter++;
  const int id = (static_cast<int>(::getpid()) * 16 + n) % 60000;
  const std::string outer = "kvo" + std::to_string(id);
  const std::string inner_if = "kvi" + std::to_string(id);
  const std::string subnet = "10." + std::to_string(100 + id / 250 % 150) + "." +
                             std::to_string(id % 250) + ".";
  SlowLink link;
  link.name_ = "kelvo-e2e-" + std::to_string(id);
  link.inner_ = subnet + "2";
  const std::string in_ns = "ip netns exec " + link.name_ + " ";
  if (!Ip("ip netns add " + link.name_)) {
    *why_not = "ip netns add failed (no namespaces here?)";
    link.name_.clear();
    return std::nullopt;
  }
  const bool made =
      Ip("ip link add " + outer + " type veth peer name " + inner_if) &&
      Ip("ip link set " + inner_if + " netns " + link.name_) &&
      Ip("ip addr add " + subnet + "1/24 dev " + outer) && Ip("ip link set " + outer + " up") &&
      Ip(in_ns + "ip addr add " + link.inner_ + "/24 dev " + inner_if) &&
      Ip(in_ns + "ip link set " + inner_if + " up") && Ip(in_ns + "ip link set lo up");
  if (!made) {
    Ip("ip link del " + outer);
    *why_not = "the virtual interfaces could not be made";
    return std::nullopt;  // the destructor removes the namespace
  }
  // Both directions shaped: the bytes of an upload and of a download alike.
  link.delayed_ = Ip("tc qdisc add dev " + outer + " root " + kNetem) &&
                  Ip(in_ns + "tc qdisc add dev " + inner_if + " root " + kNetem);
  if (!link.delayed_) {
    Ip("tc qdisc del dev " + outer + " root");
    if (!Ip("tc qdisc add dev " + outer + " root " + kTbf) ||
        !Ip(in_ns + "tc qdisc add dev " + inner_if + " root " + kTbf)) {
      Ip("ip link del " + outer);
      *why_not = "tc cannot shape the link (neither netem nor tbf)";
      return std::nullopt;
    }
  }
  return link;
}

SlowLink::SlowLink(SlowLink&& other) noexcept
    : name_(std::exchange(other.name_, "")),
      inner_(std::move(other.inner_)),
      delayed_(other.delayed_) {}

SlowLink::~SlowLink() {
  if (!name_.empty()) Ip("ip netns del " + name_);
}

}  // namespace kelvo::testing
