// The `ftp_port` setting: `fs` commands reach an FTP server on a port other than 21, named
// by KELVO_FTP_PORT or the configuration file, while `config show` stays as it was.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

TEST(FTPPortTest, FsCommandsUseTheConfiguredPort) {
  FakeFTPServer server;  // 127.0.0.1, a port of the system's choice
  server.AddFile("/USB0/game.prg", "1234");
  Sandbox sandbox;
  const std::string port = std::to_string(server.port());
  const std::map<std::string, std::string> env = {{"KELVO_HOST", "127.0.0.1"},
                                                  {"KELVO_FTP_PORT", port}};

  RunResult ls = sandbox.Run({"fs", "ls", "/USB0", "--json"}, {.env = env});
  EXPECT_EQ(ls.status, 0) << ls;
  EXPECT_EQ(ls.out,
            "[\n  {\n    \"Name\": \"game.prg\",\n    \"Size\": 4,\n    \"IsDir\": false,\n"
            "    \"Type\": \"file\"\n  }\n]\n");

  // The same from the configuration file; the HTTP port plays no part.
  sandbox.home().WriteFile(kConfigPath,
                           "host = \"127.0.0.1\"\nport = 8080\nftp_port = " + port + "\n");
  RunResult mkdir = sandbox.Run({"fs", "mkdir", "/USB0/new"});
  EXPECT_EQ(mkdir.status, 0) << mkdir;
  EXPECT_TRUE(server.HasDir("/USB0/new"));

  // `config show` does not list the setting.
  RunResult show = sandbox.Run({"config", "show"}, {.env = env});
  EXPECT_EQ(show.status, 0) << show;
  EXPECT_EQ(show.out,
            "Current Configuration:\n  Host:        127.0.0.1\n  Port:        8080\n"
            "  Verbose:     false\n  Password:    not set\n  Config File: " +
                sandbox.home().Join(kConfigPath) + "\n");
}

TEST(FTPPortTest, AnUnusablePortStopsEveryCommand) {
  Sandbox sandbox;
  for (const auto& [value, detail] : std::vector<std::pair<std::string, std::string>>{
           {"65536", "cannot parse 'ftp_port' as port: 65536: value out of range"},
           {"ftp", "cannot parse 'ftp_port' as int: \"ftp\": invalid syntax"},
       }) {
    const std::string error = "error unmarshaling config: " + detail + " (from KELVO_FTP_PORT)";
    RunResult run = sandbox.Run({"version"}, {.env = {{"KELVO_FTP_PORT", value}}});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error loading config: " + error + "\n");
    // `config show` reports the error itself.
    RunResult show = sandbox.Run({"config", "show"}, {.env = {{"KELVO_FTP_PORT", value}}});
    EXPECT_EQ(show.status, 1) << show;
    EXPECT_EQ(show.out, "");
    EXPECT_EQ(show.err, "✗ Error: Failed to load config\n  - " + error + "\n");
  }
}

}  // namespace
}  // namespace kelvo::testing
