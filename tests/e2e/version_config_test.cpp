// `version`, `config init` and `config show`, and how settings errors stop every command
// but help.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

// The report must be exactly these three lines. The commit line accepts either a 40-digit
// lowercase hex hash or the fixed fallback text, and the build time must be a UTC timestamp ending
// in Z. Because regex_match covers the whole string, any extra line or trailing text fails.
TEST(VersionTest, TextNamesReleaseCommitAndBuildTime) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"version"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("kelvo version [0-9]+\\.[0-9]+\\.[0-9]+\n"
                          "  commit: ([0-9a-f]{40}|unknown \\(not built from a git checkout\\))\n"
                          "  built:  [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\n")))
      << run.out;
}

// Each pass appends `--json` to both argument lists when json is true, then compares `--version`
// with the `version` command. It compares their outputs, not fixed text, so the check holds
// whatever release is built.
TEST(VersionTest, RootFlagPrintsTheSame) {
  Sandbox sandbox;
  for (bool json : {false, true}) {
    std::vector<std::string> command = {"version"};
    std::vector<std::string> flag = {"--version"};
    if (json) {
      command.push_back("--json");
      flag.push_back("--json");
    }
    RunResult want = sandbox.Run(command);
    RunResult got = sandbox.Run(flag);
    EXPECT_EQ(got.status, 0) << got;
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, "");
  }
}

// The expected JSON is rebuilt from the text report's own captured values: keys sorted (commit,
// date, version), two-space indents and a trailing newline. The same text must then come from the
// flag, from KELVO_JSON, and from `json = true` in config.toml in the working folder.
TEST(VersionTest, JSONFromTheFlagOrTheSettings) {
  Sandbox sandbox;
  RunResult text = sandbox.Run({"version"});
  std::smatch m;
  // ASSERT ends the test when the text shape changes, since m would otherwise hold no groups to
  // build the expected JSON from.
  ASSERT_TRUE(
      std::regex_search(text.out, m, std::regex("version (.*)\n  commit: (.*)\n  built:  (.*)\n")));
  const std::string expected = "{\n  \"commit\": \"" + m[2].str() + "\",\n  \"date\": \"" +
                               m[3].str() + "\",\n  \"version\": \"" + m[1].str() + "\"\n}\n";

  EXPECT_EQ(sandbox.Run({"version", "--json"}).out, expected);
  EXPECT_EQ(sandbox.Run({"version"}, {.env = {{"KELVO_JSON", "true"}}}).out, expected);
  sandbox.work().WriteFile("config.toml", "json = true\n");
  EXPECT_EQ(sandbox.Run({"version"}).out, expected);
  // A given flag beats the file.
  EXPECT_EQ(sandbox.Run({"version", "--json=false"}).out, text.out);
}

// The first run writes the fixed template and the modes 0600 for the file and 0755 for its folder.
// The second run must fail with status 1 and leave the file as it was. The JSON form puts the same
// refusal on stdout, in its errors array.
TEST(ConfigInitTest, CreatesOnceAndNeverOverwrites) {
  Sandbox sandbox;
  const std::string path = sandbox.home().Join(kConfigPath);
  RunResult first = sandbox.Run({"config", "init"});
  EXPECT_EQ(first.status, 0) << first;
  EXPECT_EQ(first.out, "✓ Configuration file created\n  path: " + path + "\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath),
            "# kelvo Configuration File\n"
            "# C64 Ultimate CLI Tool\n"
            "\n"
            "# C64 Ultimate hostname or IP address\n"
            "host = \"localhost\"\n"
            "\n"
            "# HTTP port (default: 80)\n"
            "port = 80\n"
            "\n"
            "# Optional: FTP port, for the fs commands (default: 21)\n"
            "# ftp_port = 21\n"
            "\n"
            "# Optional: the device's network password (Network Settings on the device).\n"
            "# Keep this file private when you set it.\n"
            "# password = \"\"\n"
            "\n"
            "# Example for a specific C64 Ultimate on network:\n"
            "# host = \"192.168.1.100\"\n"
            "# port = 80\n");
  // The masks keep the permission, setuid, setgid and sticky bits and drop the file-type bits, so
  // 0600 means owner read and write and nothing else.
  struct stat file {};
  struct stat folder {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  ASSERT_EQ(::stat(sandbox.home().Join(".config/kelvo").c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);

  // The file is rewritten with other content first, so the refusal is shown to depend on the file
  // existing, not on it matching the template.
  sandbox.home().WriteFile(kConfigPath, "port = 8080\n");
  RunResult second = sandbox.Run({"config", "init"});
  EXPECT_EQ(second.status, 1) << second;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err,
            "✗ Error: Failed to create config file\n"
            "  - config file already exists at: " +
                path + " (to start afresh, remove or rename it, then run config init again)\n");
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath), "port = 8080\n");

  RunResult json = sandbox.Run({"config", "init", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "{\n  \"errors\": [\n    \"config file already exists at: " + path +
                          " (to start afresh, remove or rename it, then run config init "
                          "again)\"\n  ],\n  \"message\": \"Failed to create config file\",\n"
                          "  \"success\": false\n}\n");
}

TEST(ConfigInitTest, JSONReport) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"config", "init", "--json"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "{\n  \"data\": {\n    \"path\": \"" + sandbox.home().Join(kConfigPath) +
                         "\"\n  },\n  \"message\": \"Configuration file created\",\n"
                         "  \"success\": true\n}\n");
}

// Builds the `config show` text, with labels padded so the values line up in one column. The
// password line defaults to "not set", the text shown when no layer gives one. For example,
// ShowText("localhost", 80, false, f) gives five lines, the last being "  Config File: f".
std::string ShowText(const std::string& host, int port, bool verbose, const std::string& file,
                     const std::string& password = "not set") {
  return "Current Configuration:\n  Host:        " + host +
         "\n  Port:        " + std::to_string(port) +
         "\n  Verbose:     " + (verbose ? "true" : "false") + "\n  Password:    " + password +
         "\n  Config File: " + file + "\n";
}

TEST(ConfigShowTest, Defaults) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"config", "show"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, ShowText("localhost", 80, false, sandbox.home().Join(kConfigPath)));
  EXPECT_EQ(run.err, "");
}

// Every case runs over one file that sets host, port, verbose and password. For example,
// KELVO_PORT=8080 with `--port 81` yields 81, while an empty KELVO_PORT leaves the file's 80 in
// place rather than counting as a value.
TEST(ConfigShowTest, FlagBeatsEnvironmentBeatsFileBeatsDefault) {
  Sandbox sandbox;
  const std::string file = sandbox.home().Join(kConfigPath);
  sandbox.home().WriteFile(
      kConfigPath, "host = \"filehost\"\nport = 80\nverbose = true\npassword = \"s3cret\"\n");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // The file's password is for filehost; a layer that names another host gets none.
  const std::string sent = "set (from " + file + ")";
  // When a flag or variable names a host other than the file's, the file's password is not sent,
  // and the text says which host it belongs to.
  const std::string withheld = "not sent (the one from " + file + " is for filehost)";
  for (const Case& c : std::vector<Case>{
           {{"config", "show"}, {}, ShowText("filehost", 80, true, file, sent)},
           {{"config", "show"},
            {{"KELVO_PORT", "8080"}},
            ShowText("filehost", 8080, true, file, sent)},
           {{"config", "show", "--port", "81"},
            {{"KELVO_PORT", "8080"}},
            ShowText("filehost", 81, true, file, sent)},
           {{"config", "show"}, {{"KELVO_PORT", ""}}, ShowText("filehost", 80, true, file, sent)},
           {{"--host", "myhost", "config", "show", "--verbose=false"},
            {{"KELVO_HOST", "envhost"}},
            ShowText("myhost", 80, false, file, withheld)},
           {{"config", "show"},
            {{"KELVO_HOST", "envhost"}, {"KELVO_VERBOSE", "0"}, {"KELVO_PASSWORD", "other"}},
            ShowText("envhost", 80, false, file, "set (from KELVO_PASSWORD)")},
       }) {
    RunResult run = sandbox.Run(c.args, {.env = c.env});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, c.want) << ::testing::PrintToString(c.args);
    // Whichever layer wins, the password's value itself must never appear in the output.
    EXPECT_EQ(run.out.find("s3cret"), std::string::npos);
  }

  // A given flag wins even when it equals the default.
  sandbox.home().WriteFile(kConfigPath, "port = 8080\n");
  // The rewritten file sets only the port, so host and verbose fall back to defaults, and `--port
  // 80` must still win over the file's 8080.
  EXPECT_EQ(sandbox.Run({"config", "show", "--port", "80"}).out,
            ShowText("localhost", 80, false, file));
}

// The JSON drops the json setting and replaces the password with password_set and password_from.
// The keys come out sorted, and the file's port of 6464 shows that the file was read.
TEST(ConfigShowTest, JSONLeavesOutTheJSONSwitchAndThePassword) {
  Sandbox sandbox;
  sandbox.home().WriteFile(kConfigPath, "password = \"s3cret\"\nport = 6464\n");
  const std::string expected = "{\n  \"config_file\": \"" + sandbox.home().Join(kConfigPath) +
                               "\",\n  \"host\": \"localhost\",\n"
                               "  \"password_from\": \"" + sandbox.home().Join(kConfigPath) +
                               "\",\n  \"password_set\": true,\n  \"port\": 6464,\n"
                               "  \"verbose\": false\n}\n";
  EXPECT_EQ(sandbox.Run({"config", "show", "--json"}).out, expected);
  // KELVO_JSON=1 must count as true, just like the flag.
  EXPECT_EQ(sandbox.Run({"config", "show"}, {.env = {{"KELVO_JSON", "1"}}}).out, expected);
}

// The file holds an unclosed array. `version` fails with one error line that names the file and
// the parse position. `config show` prints what the flag and environment give, then the error.
// `config init` still refuses because the file exists. Help and bare `config` succeed.
TEST(BrokenConfigTest, EveryCommandFailsButHelpAndConfig) {
  Sandbox sandbox;
  sandbox.home().WriteFile(kConfigPath, "port = [\n");
  const std::string path = sandbox.home().Join(kConfigPath);
  RunResult version = sandbox.Run({"version"});
  EXPECT_EQ(version.status, 1) << version;
  EXPECT_EQ(version.out, "");
  EXPECT_EQ(version.err.rfind("Error loading config: error reading config file: " + path +
                                  ": While parsing config: ",
                              0),
            0u)
      << version;
  EXPECT_NE(version.err.find("(line 1, column "), std::string::npos) << version;
  // Exactly one newline means the whole load error, parser detail included, fits on one line.
  EXPECT_EQ(std::count(version.err.begin(), version.err.end(), '\n'), 1) << version;

  // `config show` shows what the other layers give, then the error, which names the file;
  // `config init` keeps the file.
  RunResult show = sandbox.Run({"config", "show", "--port", "81"}, {.env = {{"KELVO_HOST", "c64"}}});
  EXPECT_EQ(show.status, 1) << show;
  // The Config File line names the path even though it failed to load; the host comes from the
  // environment and the port from the flag.
  EXPECT_EQ(show.out, ShowText("c64", 81, false, path)) << show;
  EXPECT_EQ(show.err.rfind("✗ Error: Failed to load config\n  - error reading config file: " +
                               path + ": While parsing config: ",
                           0),
            0u)
      << show;
  EXPECT_NE(show.err.find("\n  - the settings above leave that file out until it loads\n"),
            std::string::npos)
      << show;
  RunResult show_json = sandbox.Run({"config", "show", "--json"});
  EXPECT_EQ(show_json.status, 1) << show_json;
  EXPECT_NE(show_json.out.find("\"message\": \"Failed to load config\""), std::string::npos)
      << show_json;
  EXPECT_NE(show_json.out.find(path + ": While parsing config: "), std::string::npos)
      << show_json;
  RunResult init = sandbox.Run({"config", "init"});
  EXPECT_EQ(init.status, 1) << init;
  EXPECT_NE(init.err.find("config file already exists at: " + path + " (to start afresh"),
            std::string::npos)
      << init;
  EXPECT_EQ(sandbox.home().ReadFile(kConfigPath), "port = [\n");

  // None of these three needs the settings, so the broken file must leave them at status 0 with
  // nothing on stderr.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"config"}, {"version", "-h"}}) {
    RunResult run = sandbox.Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "");
  }
}

TEST(BrokenConfigTest, ValueErrorsSayWhereTheValueCameFrom) {
  Sandbox sandbox;
  sandbox.home().WriteFile(kConfigPath, "host = \"c64\"\nport = \"eighty\"\n");
  const std::string path = sandbox.home().Join(kConfigPath);
  RunResult run = sandbox.Run({"version"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error loading config: error unmarshaling config: cannot parse 'port' as int: "
            "\"eighty\": invalid syntax (in " +
                path + ", line 2)\n");
}

// A misspelled key only warns: the run still exits 0, and the warning names the file, the line and
// the nearest known key.
TEST(BrokenConfigTest, UnknownKeyIsAWarning) {
  Sandbox sandbox;
  sandbox.home().WriteFile(kConfigPath, "hots = \"c64\"\n");
  RunResult run = sandbox.Run({"version"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "Warning: unknown key 'hots' in " + sandbox.home().Join(kConfigPath) +
                         ", line 1 is ignored; did you mean 'host'?\n");
}

// A line break in the password would add header lines to every request.
TEST(BrokenConfigTest, PasswordWithControlCharactersIsRefused) {
  Sandbox sandbox;
  // The value holds CR LF. The error names only the first control character, as \x0d, and must not
  // echo the rest of the value.
  RunResult env = sandbox.Run({"version"}, {.env = {{"KELVO_PASSWORD", "pw\r\nX-Evil: 1"}}});
  EXPECT_EQ(env.status, 1);
  EXPECT_EQ(env.err,
            "Error loading config: error unmarshaling config: invalid password (from "
            "KELVO_PASSWORD): it holds the control character \\x0d; a password may hold "
            "printable characters only\n");
  EXPECT_EQ(env.err.find("X-Evil"), std::string::npos);

  // In a TOML basic string, \t is an escape for a tab, so the error names \x09 together with the
  // file and its line.
  sandbox.home().WriteFile(kConfigPath, "password = \"a\\tb\"\n");
  RunResult file = sandbox.Run({"version"});
  EXPECT_EQ(file.status, 1);
  EXPECT_NE(file.err.find("invalid password (in " + sandbox.home().Join(kConfigPath) +
                          ", line 1): it holds the control character \\x09"),
            std::string::npos)
      << file;
}

// Only the prefix is checked, so the test holds whatever conversion wording follows it.
TEST(BrokenConfigTest, UnconvertibleEnvironmentValue) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"version"}, {.env = {{"KELVO_PORT", "abc"}}});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err.rfind("Error loading config: error unmarshaling config: ", 0), 0u) << run;
}

}  // namespace
}  // namespace kelvo::testing
