// Named devices set up from the command line against kelvo-sim, and the password of one
// device never reaching another.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

// Builds the body of a device table that points at the simulator's HTTP and FTP ports. The
// password goes between the quotes exactly as given, so callers pass one that needs no escaping,
// such as secret1.
std::string DeviceTable(const SimProcess& sim, const std::string& password) {
  return "host = \"127.0.0.1\"\nport = " + std::to_string(sim.http_port()) +
         "\nftp_port = " + std::to_string(sim.ftp_port()) + "\npassword = \"" + password + "\"\n";
}

// The other device has the same password: had kelvo sent it there, its calls would succeed.
TEST(PasswordHostTest, TheDefaultDevicesPasswordNeverGoesToAnotherHost) {
  // Both simulators take the same password, and only desk appears in the config. So if other
  // refuses a call, kelvo must have withheld the password rather than sent a wrong one.
  SimProcess desk(KELVO_SIM_BINARY, {"--password", "secret1"});
  SimProcess other(KELVO_SIM_BINARY, {"--listen", "127.0.0.2", "--password", "secret1"});
  Sandbox sandbox;
  // Makes desk the default device, so a run with no device flags uses this table and its password.
  sandbox.home().WriteFile(kConfigPath,
                           "default_device = \"desk\"\n[devices.desk]\n" + DeviceTable(desk, "secret1"));
  const std::string path = sandbox.home().Join(kConfigPath);
  // Baseline: the configured password works against its own host. A refusal later can then only
  // come from the change of host.
  RunResult own = sandbox.Run({"info"});
  EXPECT_EQ(own.status, 0) << own;

  // Only the common prefix is matched. The text after "(from " names where the host came from,
  // which differs between the flag case and the variable case.
  const std::string hint =
      "Hint: The device asks for its network password: kelvo sent none, as the password from "
      "the device table [devices.desk] in " + path + " is for 127.0.0.1 and the host is "
      "127.0.0.2 (from ";
  const std::string http = std::to_string(other.http_port());
  const std::string ftp = std::to_string(other.ftp_port());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    RunOptions options;
    std::string refusal;
  };
  // Each case points kelvo at other by a different route. In the FTP case the host comes from a
  // flag while the FTP port comes from KELVO_FTP_PORT. REST refusals read "Forbidden." and FTP
  // refusals read "FTP login failed".
  const Case cases[] = {
      {"host flag, REST", {"--host", "127.0.0.2", "--port", http, "info"}, {}, "Forbidden."},
      {"host variable, REST",
       {"info"},
       {.env = {{"KELVO_HOST", "127.0.0.2"}, {"KELVO_PORT", http}}},
       "Forbidden."},
      {"host flag, FTP",
       {"--host", "127.0.0.2", "fs", "ls", "/"},
       {.env = {{"KELVO_FTP_PORT", ftp}}},
       "FTP login failed"},
  };
  for (const Case& c : cases) {
    // Labels any failed expectation in this pass with the case name.
    SCOPED_TRACE(c.name);
    RunResult run = sandbox.Run(c.args, c.options);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run;
    EXPECT_NE(run.err.find(hint), std::string::npos) << run;
  }
  // A password given for the other host goes with it.
  RunResult brought = sandbox.Run(
      {"info"},
      {.env = {{"KELVO_HOST", "127.0.0.2"}, {"KELVO_PORT", http}, {"KELVO_PASSWORD", "secret1"}}});
  EXPECT_EQ(brought.status, 0) << brought;
}

TEST(ConfigEditTest, ADeviceSetUpFromTheCommandLineIsUsedByName) {
  SimProcess sim(KELVO_SIM_BINARY, {"--password", "pa\"ss"});
  Sandbox sandbox;
  const std::string path = sandbox.home().Join(kConfigPath);
  sandbox.home().WriteFile(kConfigPath, "# mine\nverbose = false\n");
  // Builds devices.desk one key at a time and then makes desk the default device.
  const std::vector<std::vector<std::string>> steps = {
      {"config", "set", "devices.desk.host", "127.0.0.1"},
      {"config", "set", "devices.desk.port", std::to_string(sim.http_port())},
      {"config", "set", "devices.desk.ftp_port", std::to_string(sim.ftp_port())},
      {"config", "use", "desk"},
  };
  for (const std::vector<std::string>& step : steps) {
    RunResult run = sandbox.Run(step);
    EXPECT_EQ(run.status, 0) << run;
  }
  // The password from standard input; never on the command line.
  RunResult refused = sandbox.Run({"config", "set", "devices.desk.password", "pa\"ss"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_NE(refused.err.find("a password is never taken from the command line"),
            std::string::npos)
      << refused;
  // Standard input is piped, not a terminal, so the value is read as text. Since info later
  // succeeds against pa"ss, the trailing newline is not stored.
  RunResult piped =
      sandbox.Run({"config", "set", "devices.desk.password", "--json"}, {.stdin_text = "pa\"ss\n"});
  EXPECT_EQ(piped.status, 0) << piped;
  // With exceptions off, output that is not JSON parses to a discarded value. That value fails the
  // comparison instead of throwing.
  EXPECT_EQ(nlohmann::json::parse(piped.out, nullptr, false),
            nlohmann::json({{"success", true},
                            {"message", "Set devices.desk.password"},
                            {"data", {{"key", "devices.desk.password"}, {"path", path}}}}))
      << piped;

  // info uses REST and fs ls uses FTP, so together they show the stored password works for both.
  RunResult info = sandbox.Run({"info"});
  EXPECT_EQ(info.status, 0) << info;
  RunResult listing = sandbox.Run({"fs", "ls", "/"});
  EXPECT_EQ(listing.status, 0) << listing;
  RunResult show = sandbox.Run({"config", "show"});
  EXPECT_NE(show.out.find("  Password:    set (from [devices.desk] in " + path + ")\n"),
            std::string::npos)
      << show;
  EXPECT_EQ(show.out.find("pa\"ss"), std::string::npos) << show;
  // rfind at position 0 is a prefix test: the file still opens with its original two lines.
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath).rfind("# mine\nverbose = false\n", 0), 0u);

  // Typed on the terminal, the password is asked for and not echoed.
  RunResult typed = sandbox.Run({"config", "set", "devices.desk.password"},
                                {.stdin_text = "wrong\n", .input_terminal = true});
  EXPECT_EQ(typed.status, 0) << typed;
  EXPECT_NE(typed.err.find("Password for devices.desk.password: "), std::string::npos) << typed;
  EXPECT_EQ(typed.err.find("wrong"), std::string::npos) << typed;
  EXPECT_EQ(sandbox.Run({"info"}).status, 1);

  RunResult unset = sandbox.Run({"config", "unset", "default_device"});
  EXPECT_EQ(unset.status, 0) << unset;
  EXPECT_EQ(unset.out, "✓ Removed default_device\n  key: default_device\n  path: " + path + "\n");
  // An unknown key is refused with a suggestion of the closest known key. The rfind at 0 checks
  // only the opening of the error text.
  RunResult unknown = sandbox.Run({"config", "set", "device", "desk"});
  EXPECT_EQ(unknown.status, 1) << unknown;
  EXPECT_EQ(unknown.err.rfind("✗ Error: Failed to set config\n  - unknown key 'device'; did you "
                              "mean 'default_device'?",
                              0),
            0u)
      << unknown;
}

// The ident reply has no HTTP port: the one given for the run is saved with the device.
TEST(ConfigEditTest, DiscoverSavesThePortGivenForTheRun) {
  SimProcess sim(KELVO_SIM_BINARY, {});
  Sandbox sandbox;
  const std::string http = std::to_string(sim.http_port());
  // The ident reply carries no HTTP port, so the port saved with the device comes from KELVO_PORT
  // for this run.
  RunResult save = sandbox.Run(
      {"discover", "--address", "127.0.0.1:" + std::to_string(sim.ident_port()), "--timeout",
       "300ms", "--save", "desk"},
      {.env = {{"KELVO_PORT", http}}});
  EXPECT_EQ(save.status, 0) << save;
  // The port line must follow the table header directly.
  EXPECT_NE(sandbox.home().ReadFile(kConfigPath).find("[devices.desk]\nport = " + http + "\n"),
            std::string::npos)
      << sandbox.home().ReadFile(kConfigPath);
  // No port is given here, so this works only because the port was saved.
  RunResult info = sandbox.Run({"--device", "desk", "info"});
  EXPECT_EQ(info.status, 0) << info;
}

}  // namespace
}  // namespace kelvo::testing
