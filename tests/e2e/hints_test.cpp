// The advice kelvo adds below an error in text mode, when it can tell what to do; JSON
// errors keep their shape.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

// The second line of the REST hint, shared text for the HTTP case; the FTP case below spells out
// its own service name in full instead.
const char kRestSwitch[] =
    "Hint: A C64 Ultimate ships with its network services switched off: in the device menu, "
    "under Network Settings, enable \"Web Remote Control Service\".\n";

TEST(HintsTest, UnreachableDeviceNamesTheAddressAndWhereItCameFrom) {
  Sandbox sandbox;
  // Nothing is expected to answer on this port, so `about` fails to connect and exits with status
  // 1.
  const std::string port = std::to_string(ClosedPort());
  RunResult run = sandbox.Run({"--host", "127.0.0.1", "about"}, {.env = {{"KELVO_PORT", port}}});
  EXPECT_EQ(run.status, 1) << run;
  // The hint names both halves of the address and where each came from: the host from --host and
  // the port from KELVO_PORT.
  const std::string tail = "Hint: kelvo tried 127.0.0.1:" + port +
                           " (host from the --host flag, port from KELVO_PORT).\n" + kRestSwitch;
  // This guards the substr below: if standard error were shorter than the tail, size() minus
  // tail.size() would wrap around and substr would throw, so the test stops here instead.
  ASSERT_GE(run.err.size(), tail.size()) << run;
  EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run;
  // The error's own lines come first, unchanged.
  EXPECT_EQ(run.err.rfind("✗ Error: Failed to get API version\n  - HTTP request failed: ", 0), 0u);

  // The same failure in JSON mode: standard error stays empty and no hint text appears in the JSON
  // output.
  RunResult json =
      sandbox.Run({"--host", "127.0.0.1", "about", "--json"}, {.env = {{"KELVO_PORT", port}}});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out.find("Hint"), std::string::npos) << json.out;
}

TEST(HintsTest, UnreachableFTPServiceNamesItsSwitch) {
  Sandbox sandbox;
  // The host comes from the configuration file, so the hint names that file's full path as the
  // host's source.
  sandbox.home().WriteFile(".config/kelvo/config.toml", "host = \"127.0.0.1\"\n");
  const std::string port = std::to_string(ClosedPort());
  RunResult run = sandbox.Run({"fs", "ls", "/"}, {.env = {{"KELVO_FTP_PORT", port}}});
  EXPECT_EQ(run.status, 1) << run;
  const std::string tail =
      "Hint: kelvo tried 127.0.0.1:" + port + " (host from the configuration file " +
      sandbox.home().Join(".config/kelvo/config.toml") +
      ", port from KELVO_FTP_PORT).\n"
      "Hint: A C64 Ultimate ships with its network services switched off: in the device menu, "
      "under Network Settings, enable \"FTP File Service\".\n";
  ASSERT_GE(run.err.size(), tail.size()) << run;
  EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run;
}

TEST(HintsTest, ForbiddenPointsToThePasswordSetting) {
  DeviceSession session;
  // A 403 with the errors list ["Forbidden."]; standard error is compared whole, so the password
  // hint must be the only line added after the error.
  session.device.On("GET", "/v1/info", Reply::Errors({"Forbidden."}, 403));
  RunResult run = session.Run({"info"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err,
            "✗ Error: API returned errors\n  - Forbidden.\n"
            "Hint: The device asks for its network password: set it as password in " +
                session.sandbox.home().Join(".config/kelvo/config.toml") +
                " or in KELVO_PASSWORD.\n");
}

TEST(HintsTest, UnknownDriveListsTheDrivesTheDeviceHas) {
  DeviceSession session;
  // Removing drive z is refused with a 400, and the drive list below is what the hint quotes, in
  // the reply's order: a (bus 8), then IEC Drive (bus 11).
  session.device.On("PUT", "/v1/drives/z:remove", Reply::Errors({"Invalid Drive 'z'"}, 400));
  session.device.On(
      "GET", "/v1/drives",
      Reply::JSON(R"({"drives": [{"a": {"bus_id": 8}}, {"IEC Drive": {"bus_id": 11}}]})"));
  RunResult run = session.Run({"drives", "unmount", "z"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err,
            "✗ Error: API returned errors\n  - Invalid Drive 'z'\n"
            "Hint: The device has these drives: a (bus 8), IEC Drive (bus 11).\n");

  // The recorded requests are cleared so Seen() reports only the JSON run, where just the PUT is
  // expected and no GET /v1/drives lookup is made for a hint.
  session.device.ClearRequests();
  RunResult json = session.Run({"drives", "unmount", "z", "--json"});
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(session.Seen(), std::vector<std::string>{"PUT /v1/drives/z:remove"});
}

// The password is blamed only where the server refused the user name or the password; a
// refusal after the login (TYPE, OPTS) is not about the password, whatever step it came in.
TEST(HintsTest, OnlyARefusedFTPLoginPointsToThePassword) {
  // One scripted FTP refusal: the verb it answers, the server's reply line, the detail line kelvo
  // is expected to print, and whether the password hint should follow.
  struct Case {
    const char* verb;
    const char* reply;
    const char* error;
    bool password_hint;
  };
  // In the USER case the expected detail drops the 530 code, while in the PASS case it keeps it.
  const Case cases[] = {
      {"PASS", "530 Login incorrect.", "FTP login failed: 530 Login incorrect.", true},
      {"USER", "530 Anonymous access denied.", "FTP login failed: Anonymous access denied.", true},
      {"TYPE", "504 Command not implemented for that parameter.",
       "FTP session setup failed: 504 Command not implemented for that parameter.", false},
      {"OPTS", "500 Unknown command.", "FTP session setup failed: 500 Unknown command.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb);
    FakeFTPServer::Options options;
    options.features.push_back("UTF8");  // so that OPTS UTF8 ON is sent
    FakeFTPServer server(options);
    // The server answers the case's verb with the scripted reply.
    server.ScriptReply(c.verb, c.reply);
    Sandbox sandbox;
    RunResult run = sandbox.Run({"fs", "ls", "/"},
                                {.env = {{"KELVO_HOST", server.host()},
                                         {"KELVO_FTP_PORT", std::to_string(server.port())}}});
    EXPECT_EQ(run.status, 1) << run;
    // Only the error's detail line is looked for, anywhere in standard error.
    EXPECT_NE(run.err.find(std::string("  - ") + c.error + "\n"), std::string::npos) << run;
    const bool hinted =
        run.err.find("Hint: The device asks for its network password") != std::string::npos;
    // Comparing against password_hint checks both directions: the hint is present for USER and
    // PASS, and absent for TYPE and OPTS.
    EXPECT_EQ(hinted, c.password_hint) << run;
  }
}

}  // namespace
}  // namespace kelvo::testing
