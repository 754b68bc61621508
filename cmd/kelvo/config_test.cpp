// `config set`, `unset` and `use` in-process: what they write, and the refusals that leave the
// file as it was.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"
#include "internal/platform/file_io.h"

namespace kelvo::app::testing {
namespace {

// One comment line, one top-level key and one device table, so the edits can be checked to keep
// the comment, to put top-level keys above the first table and to append new tables at the end.
constexpr char kFile[] =
    "# desk and attic\n"
    "port = 80\n"
    "\n"
    "[devices.desk]\n"
    "host = \"192.168.1.64\"\n";

using ConfigEditTest = CommandTest;

// One file runs through all three commands, so each step sees the earlier edits: set creates
// [devices.attic], which is why use attic then succeeds. 0x845 is 2117, so the value is parsed and
// written as a plain integer.
TEST_F(ConfigEditTest, SetUnsetAndUseReportWhatTheyWrote) {
  const std::string path = WriteHomeConfig("config.toml", kFile);
  Ran set = RunBare({"config", "set", "devices.attic.ftp_port", "0x845"});
  EXPECT_EQ(set.status, 0) << set;
  EXPECT_EQ(set.out, "✓ Set devices.attic.ftp_port\n  key: devices.attic.ftp_port\n  path: " +
                         path + "\n  value: 2117\n");
  Ran use = RunBare({"config", "use", "attic", "--json"});
  EXPECT_EQ(ParseOut(use), nlohmann::json({{"success", true},
                                           {"message", "Default device is now attic"},
                                           {"data", {{"device", "attic"}, {"path", path}}}}));
  // default_device lands right after port = 80, above the blank line before the first table, and
  // the new table is appended after a blank line.
  EXPECT_EQ(platform::ReadFile(path).value_or(""),
            "# desk and attic\n"
            "port = 80\n"
            "default_device = \"attic\"\n"
            "\n"
            "[devices.desk]\n"
            "host = \"192.168.1.64\"\n"
            "\n"
            "[devices.attic]\n"
            "ftp_port = 2117\n");
  // devices.desk alone names a whole table, so the table is removed and the message names the
  // device, not a key.
  Ran unset = RunBare({"config", "unset", "devices.desk"});
  EXPECT_EQ(unset.status, 0) << unset;
  EXPECT_EQ(unset.out, "✓ Removed device desk\n  key: devices.desk\n  path: " + path + "\n");
}

// Every case runs once as text and once with --json, each time expecting exit 1, nothing on stdout
// and the file unchanged byte for byte.
TEST_F(ConfigEditTest, RefusalsLeaveTheFileAsItWas) {
  const std::string path = WriteHomeConfig("config.toml", kFile);
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string detail;
  };
  const Case cases[] = {
      {{"config", "set", "device", "desk"},
       "Failed to set config",
       "unknown key 'device'; did you mean 'default_device'? The keys: host, port, verbose, "
       "json, password, ftp_port, default_device, devices.NAME.host, devices.NAME.port, "
       "devices.NAME.ftp_port, devices.NAME.password"},
      {{"config", "set", "port"}, "Failed to set config", "give the value: kelvo config set port VALUE"},
      {{"config", "set", "port", "http"},
       "Failed to set config",
       "cannot parse 'port' as int: \"http\": invalid syntax (for port)"},
      {{"config", "set", "default_device", "attic"},
       "Failed to set config",
       "the file would not load after the change: unknown device \"attic\" (in " + path +
           ", line 3): " + path + " names desk"},
      {{"config", "unset", "verbose"}, "Failed to unset config", path + ": verbose is not set in the file"},
      {{"config", "use", "attic"},
       "Failed to set the default device",
       "the file would not load after the change: unknown device \"attic\" (in " + path +
           ", line 3): " + path + " names desk"},
  };
  for (const Case& c : cases) {
    // Every case has at least three arguments, so args[2] exists.
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    Ran run = RunBare(c.args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, FailureText(c.message, {c.detail}));
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    EXPECT_EQ(ParseOut(RunBare(json)), FailureJSON(c.message, {c.detail}));
    EXPECT_EQ(platform::ReadFile(path).value_or(""), kFile);
  }
}

}  // namespace
}  // namespace kelvo::app::testing
