// `kelvo discover` against kelvo-sim's Ident service, by address and by a real broadcast in a
// network namespace of its own; the device it saves, used by name.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

using nlohmann::json;

// host:port of the simulator's Ident service on loopback, in the form --address takes.
std::string AddressOf(const SimProcess& sim) {
  return "127.0.0.1:" + std::to_string(sim.ident_port());
}

TEST(DiscoverTest, FindsTheSimulatorByAddress) {
  SimProcess sim(KELVO_SIM_BINARY, {"--password", "pw1"});
  ASSERT_NE(sim.ident_port(), 0) << sim.output();
  Sandbox sandbox;
  RunResult run = sandbox.Run({"discover", "--address", AddressOf(sim), "--timeout", "300ms"});
  EXPECT_EQ(run.status, 0) << run;
  // Every column is padded with two trailing spaces. Password reads yes because the simulator was
  // started with --password.
  EXPECT_EQ(
      run.out,
      "Host Name  IP Address  Product                          Firmware  Unique ID  Password  \n"
      "---------  ----------  -------------------------------  --------  ---------  --------  \n"
      "kelvo-sim  127.0.0.1   C64 Ultimate (sim) (V1.45) 3.15  3.15      5137A0     yes       \n")
      << run;

  // The same device asked twice is still one entry.
  run = sandbox.Run({"discover", "--json", "--timeout", "300ms", "--address", AddressOf(sim),
                     "--address", "localhost:" + std::to_string(sim.ident_port())});
  EXPECT_EQ(run.status, 0) << run;
  const json list = json::parse(run.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << run;
  ASSERT_EQ(list.size(), 1u) << run;
  EXPECT_EQ(list[0].at("addresses"), json::array({"127.0.0.1"}));
  EXPECT_EQ(list[0].at("unique_id"), "5137A0");
  EXPECT_EQ(list[0].at("password_protected"), true);
  EXPECT_EQ(list[0].at("core_version"), "1.45");
}

TEST(DiscoverTest, NoAnswerSaysWhatWasTriedAndFails) {
  // --ident-port off leaves no Ident service, so ident_port reports 0.
  SimProcess sim(KELVO_SIM_BINARY, {"--ident-port", "off"});
  EXPECT_EQ(sim.ident_port(), 0);
  Sandbox sandbox;
  // The REST port has nobody on UDP.
  const std::string address = "127.0.0.1:" + std::to_string(sim.http_port());
  // The 200ms timeout reappears in the error as "waited 200 ms".
  RunResult run = sandbox.Run({"discover", "--address", address, "--timeout", "200ms"});
  EXPECT_EQ(run.status, 1) << run;
  // Nothing goes to standard output. Standard error names the address asked and adds two hints.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "✗ Error: No devices answered\n"
            "  - asked " +
                address +
                " and waited 200 ms\n"
                "  - a device answers only while its \"Ultimate Ident Service\" is enabled (device "
                "menu, Network Settings); a C64 Ultimate ships with it off\n"
                "  - broadcasts stay within one subnet: ask a device elsewhere by its address with "
                "--address\n");
}

TEST(DiscoverTest, SaveAddsTheDeviceKeepingTheFile) {
  SimProcess sim(KELVO_SIM_BINARY, {});
  Sandbox sandbox;
  // A file with a comment, an inline comment, a top-level key and another device. Saving must keep
  // all of it byte for byte and append the new table after one blank line.
  const std::string before =
      "# my devices\n"
      "verbose = false  # quiet\n"
      "\n"
      "[devices.attic]\n"
      "host = \"192.168.1.80\"\n";
  sandbox.home().WriteFile(kConfigPath, before);
  RunResult run = sandbox.Run(
      {"discover", "--address", AddressOf(sim), "--timeout", "300ms", "--save", "desk"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("✓ Saved device desk\n"), std::string::npos) << run;
  // The appended table holds a comment with product and unique id plus the host only; no port is
  // written.
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath),
            before +
                "\n"
                "[devices.desk]\n"
                "# C64 Ultimate (sim) (V1.45) 3.15, unique id 5137A0\n"
                "host = \"127.0.0.1\"\n");

  // The name now reaches the device, with the port given beside it.
  run = sandbox.Run({"--device", "desk", "--port", std::to_string(sim.http_port()), "info"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("5137A0"), std::string::npos) << run;
  // KELVO_DEVICE selects the device, and config show names that variable as the source.
  run = sandbox.Run({"config", "show"}, {.env = {{"KELVO_DEVICE", "desk"}}});
  EXPECT_NE(run.out.find("  Host:        127.0.0.1\n"), std::string::npos) << run;
  EXPECT_NE(run.out.find("  Device:      desk (from KELVO_DEVICE)\n"), std::string::npos) << run;

  // Saved again under the same name: the host is replaced in place.
  sandbox.home().WriteFile(kConfigPath,
                           "[devices.desk]  # mine\nhost = \"10.9.9.9\"  # old\nport = 6464\n");
  run = sandbox.Run(
      {"discover", "--address", AddressOf(sim), "--timeout", "300ms", "--save", "desk", "--json"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(json::parse(run.out, nullptr, false).at("data").at("host"), "127.0.0.1") << run;
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath),
            "[devices.desk]  # mine\nhost = \"127.0.0.1\"  # old\nport = 6464\n");
}

TEST(DiscoverTest, SaveRefusesWhenSeveralDevicesAnswer) {
  SimProcess first(KELVO_SIM_BINARY, {});
  SimProcess second(KELVO_SIM_BINARY, {"--listen", "127.0.0.2", "--unique-id", "0BEEF0"});
  Sandbox sandbox;
  const std::string before = "port = 80\n";
  sandbox.home().WriteFile(kConfigPath, before);
  const std::string second_address = "127.0.0.2:" + std::to_string(second.ident_port());
  // Both devices answer and both appear in the listing on standard output. The save is refused and
  // the file stays as it was.
  RunResult run = sandbox.Run({"discover", "--timeout", "300ms", "--address", AddressOf(first),
                               "--address", second_address, "--save", "desk"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("0BEEF0"), std::string::npos) << run;
  EXPECT_NE(run.out.find("5137A0"), std::string::npos) << run;
  EXPECT_EQ(run.err,
            "✗ Error: Device not saved\n"
            "  - 2 devices answered; pick one with --address and run again\n");
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath), before);

  // Asking only the second device gives one answer, so its table is appended after a blank line.
  run = sandbox.Run(
      {"discover", "--timeout", "300ms", "--address", second_address, "--save", "desk"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath),
            before +
                "\n[devices.desk]\n# C64 Ultimate (sim) (V1.45) 3.15, unique id 0BEEF0\n"
                "host = \"127.0.0.2\"\n");
}

// A network of two: a pair of virtual Ethernet interfaces, one end here and the other in a
// network namespace of its own, made for one test and removed with everything in it.
// Loopback has no broadcast, so this is where a broadcast can be seen to work.
class VethNetwork {
 public:
  VethNetwork() {
    // Without root nothing is created and namespace_ stays empty, so the destructor does nothing.
    if (::geteuid() != 0) {
      skip_reason_ = "making a network namespace needs root";
      return;
    }
    // Names and subnet derive from the process id. For example, pid 123456 gives id 23456:
    // namespace kelvo-discover-23456, interfaces kdh23456 and kdf23456, and subnet 10.233.207. (1
    // + 23456 % 250). The third octet always falls in 1..250.
    const int id = static_cast<int>(::getpid() % 100000);
    namespace_ = "kelvo-discover-" + std::to_string(id);
    host_side_ = "kdh" + std::to_string(id);
    far_side_ = "kdf" + std::to_string(id);
    subnet_ = "10.233." + std::to_string(1 + id % 250) + ".";
    // The order matters. The namespace must exist before the far end moves into it, and the far
    // end's address is set with ip -n only after the move.
    for (const std::string& command : {
             "ip netns add " + namespace_,
             "ip link add " + host_side_ + " type veth peer name " + far_side_,
             "ip link set " + far_side_ + " netns " + namespace_,
             "ip addr add " + subnet_ + "1/24 dev " + host_side_,
             "ip link set " + host_side_ + " up",
             "ip -n " + namespace_ + " addr add " + subnet_ + "2/24 dev " + far_side_,
             "ip -n " + namespace_ + " link set " + far_side_ + " up",
             "ip -n " + namespace_ + " link set lo up",
         }) {
      // The first failing command records a skip reason and stops. namespace_ is already set by
      // then, so the destructor removes whatever was made.
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        skip_reason_ =
            "cannot make a network namespace with a veth pair (`" + command + "` failed)";
        return;
      }
    }
  }
  ~VethNetwork() {
    // Removing one end of the pair removes the other.
    if (namespace_.empty()) return;
    // Results are ignored: after a partial setup, the link or the namespace may not exist.
    [[maybe_unused]] int link =
        std::system(("ip link del " + host_side_ + " >/dev/null 2>&1").c_str());
    [[maybe_unused]] int space =
        std::system(("ip netns del " + namespace_ + " >/dev/null 2>&1").c_str());
  }
  // Not copyable, so only one object ever deletes the namespace and link.
  VethNetwork(const VethNetwork&) = delete;
  VethNetwork& operator=(const VethNetwork&) = delete;

  const std::string& skip_reason() const { return skip_reason_; }
  // The command that runs a program on the far side.
  std::vector<std::string> FarSide() const { return {"ip", "netns", "exec", namespace_}; }
  // The far end always gets host number 2 of the /24; the host end has 1.
  std::string FarAddress() const { return subnet_ + "2"; }

 private:
  std::string skip_reason_;
  std::string namespace_;
  std::string host_side_;
  std::string far_side_;
  std::string subnet_;
};

TEST(DiscoverBroadcastTest, FindsADeviceOnAnotherNetworkByItsBroadcast) {
  VethNetwork network;
  if (!network.skip_reason().empty()) GTEST_SKIP() << network.skip_reason();
  // Broadcasts reach a socket bound to the wildcard address only.
  SimProcess sim(KELVO_SIM_BINARY,
                 {"--listen", "0.0.0.0", "--ident-port", "64", "--unique-id", "BCA57"},
                 network.FarSide());
  // Port 64 is asked for explicitly, and the check confirms the service is bound there.
  ASSERT_EQ(sim.ident_port(), 64) << sim.output();
  Sandbox sandbox;
  // No --address is given, so discover finds devices only by broadcast within the one-second
  // timeout.
  RunResult run = sandbox.Run({"discover", "--json", "--timeout", "1s"});
  ASSERT_EQ(run.status, 0) << run;
  const json list = json::parse(run.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << run;
  // The device is looked up by its unique id because other devices on the host's networks may
  // answer too.
  const auto found = std::find_if(list.begin(), list.end(), [](const json& device) {
    return device.value("unique_id", "") == "BCA57";
  });
  ASSERT_NE(found, list.end()) << run;
  // The reply's address is the far end of the pair.
  EXPECT_EQ(found->at("addresses"), json::array({network.FarAddress()}));
}

}  // namespace
}  // namespace kelvo::testing
