// The device's settings through the built program against kelvo-sim as its own process:
// export, change, compare and import back; a file applied and saved that survives a restart
// of the simulator; completion of the device's names; and a simulator serving a table of its
// own.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

using nlohmann::json;

// kelvo-sim and a sandbox whose runs of kelvo reach it through their environment.
class SettingsSession {
 public:
  explicit SettingsSession(const std::vector<std::string>& sim_args = {})
      : sim(KELVO_SIM_BINARY, sim_args) {}

  RunResult Run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.env = {{"KELVO_HOST", "127.0.0.1"}, {"KELVO_PORT", std::to_string(sim.http_port())}};
    return sandbox.Run(args, options);
  }

  SimProcess sim;
  Sandbox sandbox;
};

TEST(SimSettingsFlowsTest, ExportChangeDiffAndImportBack) {
  SettingsSession session;
  RunResult exported = session.Run({"settings", "export", "base.toml"});
  ASSERT_EQ(exported.status, 0) << exported;
  EXPECT_NE(exported.out.find("Exported 204 settings of 19 categories"), std::string::npos)
      << exported;

  ASSERT_EQ(session.Run({"settings", "set", "Drive B Settings", "Drive", "Enabled"}).status, 0);
  ASSERT_EQ(session.Run({"settings", "set", "--", "Audio Mixer", "Vol Master", "-6 dB"}).status, 0);
  RunResult diff = session.Run({"settings", "diff", "base.toml"});
  EXPECT_EQ(diff.status, 1) << diff;
  EXPECT_EQ(diff.out,
            "Category          Item        Device   File      \n"
            "----------------  ----------  -------  --------  \n"
            "Audio Mixer       Vol Master  -6 dB     0 dB     \n"
            "Drive B Settings  Drive       Enabled  Disabled  \n");

  RunResult imported = session.Run({"settings", "import", "base.toml"});
  ASSERT_EQ(imported.status, 0) << imported;
  EXPECT_NE(imported.out.find("Changed 2 settings"), std::string::npos) << imported;
  RunResult same = session.Run({"settings", "diff", "base.toml", "--json"});
  EXPECT_EQ(same.status, 0) << same;
  EXPECT_EQ(json::parse(same.out)["equal"], true) << same;
  RunResult again = session.Run({"settings", "import", "base.toml", "--dry-run"});
  EXPECT_NE(again.out.find("Nothing would change"), std::string::npos) << again;
}

TEST(SimSettingsFlowsTest, ImportedAndSavedFileSurvivesARestart) {
  TempDir root;
  const std::string file =
      "# the kitchen C64\n"
      "[\"drive a settings\"]\n"
      "\"Drive Bus ID\" = 10\n"
      "[\"Network Settings\"]\n"
      "\"Host Name\" = \"kitchen\"\n";
  {
    SettingsSession session({"--root", root.path()});
    session.sandbox.work().WriteFile("kitchen.toml", file);
    RunResult imported = session.Run({"settings", "import", "kitchen.toml", "--save"});
    ASSERT_EQ(imported.status, 0) << imported;
    EXPECT_NE(imported.out.find("Changed 2 settings and saved them to flash"), std::string::npos)
        << imported;
    EXPECT_EQ(session.sim.Stop(), 0);
  }
  SettingsSession session({"--root", root.path()});
  session.sandbox.work().WriteFile("kitchen.toml", file);
  EXPECT_EQ(session.Run({"settings", "diff", "kitchen.toml"}).status, 0);
  // A change that is not saved goes with a load from flash.
  ASSERT_EQ(session.Run({"settings", "set", "Drive A Settings", "Drive Bus ID", "11"}).status, 0);
  EXPECT_EQ(session.Run({"settings", "diff", "kitchen.toml"}).status, 1);
  ASSERT_EQ(session.Run({"settings", "load"}).status, 0);
  EXPECT_EQ(session.Run({"settings", "diff", "kitchen.toml"}).status, 0);
}

TEST(SimSettingsFlowsTest, CompletesTheDeviceNames) {
  SettingsSession session;
  RunResult items = session.Run({"__complete", "settings", "get", "drive a settings", "disk"});
  EXPECT_EQ(items.status, 0) << items;
  EXPECT_EQ(items.out, "Disk swap delay\n:0\n");
  RunResult values =
      session.Run({"__complete", "settings", "set", "Audio Mixer", "Vol Master", "+"});
  EXPECT_EQ(values.out, "+1 dB\n+2 dB\n+3 dB\n+4 dB\n+5 dB\n+6 dB\n:0\n");
}

TEST(SimSettingsFlowsTest, SimulatorServesATableOfItsOwn) {
  TempDir tables;
  tables.WriteFile("lamp.json", R"({"categories": [{"name": "Lamp", "items": [
      {"name": "Level", "type": "value", "min": 1, "max": 9, "default": 5, "format": "%d"}]}]})");
  SettingsSession session({"--settings", tables.Join("lamp.json")});
  RunResult listed = session.Run({"settings", "list", "--json"});
  EXPECT_EQ(listed.status, 0) << listed;
  EXPECT_EQ(json::parse(listed.out), json({{"categories", {"Lamp"}}})) << listed;

  tables.WriteFile("broken.json", R"({"categories": [{"name": "Lamp"}]})");
  Sandbox sim(KELVO_SIM_BINARY);
  RunResult refused =
      sim.Run({"--http-port", "0", "--ftp-port", "0", "--settings", tables.Join("broken.json")});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_NE(refused.err.find("categories[0]: a category needs a \"name\" and a list \"items\""),
            std::string::npos)
      << refused;
}

}  // namespace
}  // namespace kelvo::testing
