// The device's settings through the built program against kelvo-sim as its own process:
// export, change, compare and import back; a file applied and saved that survives a restart
// of the simulator; completion of the device's names; and a simulator serving a table of its
// own.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/harness.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

using nlohmann::json;

// kelvo-sim and a sandbox whose runs of kelvo reach it through their environment.
class SettingsSession {
 public:
  // Unlike SimSession it sets no KELVO_FTP_PORT, so runs of kelvo are given only the REST port.
  explicit SettingsSession(const std::vector<std::string>& sim_args = {})
      : sim(KELVO_SIM_BINARY, sim_args) {}

  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    // Assigning env replaces any environment the caller put in options. Other options, such as
    // stdin_text, pass through.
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
  // The simulator's default table has 204 settings in 19 categories, and all of them are exported.
  EXPECT_NE(exported.out.find("Exported 204 settings of 19 categories"), std::string::npos)
      << exported;

  ASSERT_EQ(session.Run({"settings", "set", "Drive B Settings", "Drive", "Enabled"}).status, 0);
  // The -- keeps "-6 dB" from being read as a flag.
  ASSERT_EQ(session.Run({"settings", "set", "--", "Audio Mixer", "Vol Master", "-6 dB"}).status, 0);
  RunResult diff = session.Run({"settings", "diff", "base.toml"});
  // diff exits 1 when the device differs. Each column is as wide as its longest cell plus two
  // spaces, trailing spaces included: "Drive B Settings" has 16 characters, so the first column is
  // 18 wide, and "Disabled" makes the last one 10.
  EXPECT_EQ(diff.status, 1) << diff;
  EXPECT_EQ(diff.out,
            "Category          Item        Device   File      \n"
            "----------------  ----------  -------  --------  \n"
            "Audio Mixer       Vol Master  -6 dB     0 dB     \n"
            "Drive B Settings  Drive       Enabled  Disabled  \n");

  RunResult imported = session.Run({"settings", "import", "base.toml"});
  ASSERT_EQ(imported.status, 0) << imported;
  // Import reports the two settings it changed back.
  EXPECT_NE(imported.out.find("Changed 2 settings"), std::string::npos) << imported;
  RunResult same = session.Run({"settings", "diff", "base.toml", "--json"});
  EXPECT_EQ(same.status, 0) << same;
  // With --json the diff carries an equal flag, and it exits 0 when that flag is true.
  EXPECT_EQ(json::parse(same.out)["equal"], true) << same;
  RunResult again = session.Run({"settings", "import", "base.toml", "--dry-run"});
  // A dry run after that finds nothing to change.
  EXPECT_NE(again.out.find("Nothing would change"), std::string::npos) << again;
}

TEST(SimSettingsFlowsTest, ExportThroughAPipeIsABackupThatReadsBack) {
  SettingsSession session;
  RunResult piped = session.Run({"settings", "export"});
  ASSERT_EQ(piped.status, 0) << piped;
  // The piped export must hold no literal \x0a escape. A failure prints only its first 300
  // characters.
  EXPECT_EQ(piped.out.find("\\x0a"), std::string::npos) << piped.out.substr(0, 300);
  session.sandbox.work().WriteFile("piped.toml", piped.out);
  RunResult diff = session.Run({"settings", "diff", "piped.toml"});
  EXPECT_EQ(diff.status, 0) << diff;
  // A match is reported with this exact line, which names the file.
  EXPECT_EQ(diff.out, "✓ The device holds every setting of piped.toml\n");
  ASSERT_EQ(session.Run({"settings", "set", "Drive B Settings", "Drive", "Enabled"}).status, 0);
  EXPECT_EQ(session.Run({"settings", "diff", "piped.toml"}).status, 1);
  RunResult imported = session.Run({"settings", "import", "piped.toml"});
  EXPECT_EQ(imported.status, 0) << imported;
  // The trailing space keeps "Changed 1 settings" from matching, so the singular form is checked.
  EXPECT_NE(imported.out.find("Changed 1 setting "), std::string::npos) << imported;

  // "-" is standard output, the same bytes as a file, secrets or not.
  RunResult dash = session.Run({"settings", "export", "-"});
  ASSERT_EQ(dash.status, 0) << dash;
  ASSERT_EQ(session.Run({"settings", "export", "file.toml"}).status, 0);
  // The exports to "-", to a pipe and to a file must agree once each is passed through
  // WithoutDate.
  EXPECT_EQ(WithoutDate(dash.out), WithoutDate(piped.out));
  EXPECT_EQ(WithoutDate(session.sandbox.work().ReadFile("file.toml")), WithoutDate(piped.out));
  RunResult secrets = session.Run({"settings", "export", "--include-secrets", "-"});
  ASSERT_EQ(secrets.status, 0) << secrets;
  // With --include-secrets the Network Password line is written, and here it is empty because no
  // password was set.
  EXPECT_NE(secrets.out.find("\n\"Network Password\" = \"\"\n"), std::string::npos);
  // "-" means standard output, so no file of that name is made.
  EXPECT_FALSE(std::filesystem::exists(session.sandbox.work().Join("-")));

  // A file without settings is no backup the device agrees with.
  session.sandbox.work().WriteFile("empty.toml", "");
  // Both diff and import refuse an empty file with status 1 and the same message.
  for (const char* command : {"diff", "import"}) {
    RunResult empty = session.Run({"settings", command, "empty.toml"});
    EXPECT_EQ(empty.status, 1) << empty;
    EXPECT_NE(empty.err.find("empty.toml: the file holds no settings"), std::string::npos)
        << empty;
  }
}

TEST(SimSettingsFlowsTest, SetReportsWhatTheDeviceKept) {
  SettingsSession session;
  const std::string name(40, 'k');
  // The device keeps at most 31 characters, so a 40-character name is reported as cut with status
  // 1. The report shows 30 'k's, an asterisk and the count that was sent.
  RunResult cut = session.Run({"settings", "set", "Network Settings", "Host Name", name});
  EXPECT_EQ(cut.status, 1) << cut;
  EXPECT_NE(cut.err.find("the device keeps at most 31 characters of it and holds '" +
                         std::string(30, 'k') + "*' (40 sent"),
            std::string::npos)
      << cut;
  RunResult huge =
      session.Run({"settings", "set", "Network Settings", "Host Name", std::string(40000, 'k')});
  EXPECT_EQ(huge.status, 1) << huge;
  EXPECT_NE(huge.err.find("the request is too long for the device"), std::string::npos) << huge;
}

TEST(SimSettingsFlowsTest, ResetAnsweredNoResetsNothing) {
  SettingsSession session;
  ASSERT_EQ(session.Run({"settings", "set", "Drive B Settings", "Drive", "Enabled"}).status, 0);
  // input_terminal makes the prompt be asked. Answering n exits 1 with a plain note on standard
  // output and no Error on standard error.
  RunResult no = session.Run({"settings", "reset", "--no-color"},
                             {.stdin_text = "n\n", .input_terminal = true});
  EXPECT_EQ(no.status, 1) << no;
  EXPECT_NE(no.out.find("Nothing was reset"), std::string::npos) << no;
  EXPECT_EQ(no.err.find("Error"), std::string::npos) << no;
  RunResult kept = session.Run({"settings", "get", "Drive B Settings", "Drive"});
  // The drive that was set before the refused reset is still Enabled.
  EXPECT_NE(kept.out.find("Current:           Enabled"), std::string::npos) << kept;
}

TEST(SimSettingsFlowsTest, ImportedAndSavedFileSurvivesARestart) {
  TempDir root;
  // The file names a category in lower case and holds a comment line. Import applies both
  // settings, and --save writes them to flash.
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
  // The new session has a new sandbox, so the file is written again. The restarted simulator must
  // agree with it, so diff exits 0.
  session.sandbox.work().WriteFile("kitchen.toml", file);
  EXPECT_EQ(session.Run({"settings", "diff", "kitchen.toml"}).status, 0);
  // A change that is not saved goes with a load from flash.
  ASSERT_EQ(session.Run({"settings", "set", "Drive A Settings", "Drive Bus ID", "11"}).status, 0);
  // Drive A's bus ID now differs from the file, and it does so until load brings back the saved
  // 10.
  EXPECT_EQ(session.Run({"settings", "diff", "kitchen.toml"}).status, 1);
  ASSERT_EQ(session.Run({"settings", "load"}).status, 0);
  EXPECT_EQ(session.Run({"settings", "diff", "kitchen.toml"}).status, 0);
}

TEST(SimSettingsFlowsTest, CompletesTheDeviceNames) {
  SettingsSession session;
  // __complete prints each candidate on its own line and ends with a ":0" line. The lower-case
  // category and prefix still find "Disk swap delay".
  RunResult items = session.Run({"__complete", "settings", "get", "drive a settings", "disk"});
  EXPECT_EQ(items.status, 0) << items;
  EXPECT_EQ(items.out, "Disk swap delay\n:0\n");
  RunResult values =
      session.Run({"__complete", "settings", "set", "Audio Mixer", "Vol Master", "+"});
  // For a value, the prefix "+" yields every value of Vol Master that starts with it.
  EXPECT_EQ(values.out, "+1 dB\n+2 dB\n+3 dB\n+4 dB\n+5 dB\n+6 dB\n:0\n");
}

TEST(SimSettingsFlowsTest, SimulatorServesATableOfItsOwn) {
  TempDir tables;
  // The table has one category with one item. --settings makes the simulator serve it, so the list
  // holds only Lamp.
  tables.WriteFile("lamp.json", R"({"categories": [{"name": "Lamp", "items": [
      {"name": "Level", "type": "value", "min": 1, "max": 9, "default": 5, "format": "%d"}]}]})");
  SettingsSession session({"--settings", tables.Join("lamp.json")});
  RunResult listed = session.Run({"settings", "list", "--json"});
  EXPECT_EQ(listed.status, 0) << listed;
  EXPECT_EQ(json::parse(listed.out), json({{"categories", {"Lamp"}}})) << listed;

  // A category without items is refused at start: the simulator exits 1 and points at
  // categories[0].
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
