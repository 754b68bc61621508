// `settings import` and `settings diff` in-process: what is read from the device, what is
// sent (only what differs, as JSON batches), what is shown, and that a password in the file
// is applied without ever being shown.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

// This covers a category spelled in another case ("audio mixer"), an item the device already holds
// apart from case ("enabled"), a bare number, an item the device lacks ("Nope") and a category it
// lacks ("Nowhere").
constexpr char kFile[] =
    "# written by hand\n"
    "[\"audio mixer\"]\n"
    "\"Vol Master\" = \"-1 dB\"\n"
    "\n"
    "[\"Drive A Settings\"]\n"
    "Drive = \"enabled\"          # as the device has it already\n"
    "\"Drive Bus ID\" = 9\n"
    "\"Nope\" = 1\n"
    "\n"
    "[\"Nowhere\"]\n"
    "\"X\" = \"y\"\n";

class SettingsImportTest : public CommandTest {
 protected:
  SettingsImportTest() {
    // The list names four categories; "Nowhere" is not among them, and the file does not name
    // "Network Settings" or "Tape Settings".
    device().On("GET", "/v1/configs",
                Reply::JSON(R"({"categories": ["Audio Mixer", "Drive A Settings",
                    "Network Settings", "Tape Settings"], "errors": []})"));
    Script();
    WriteLocal("c64u.toml", kFile);
  }

  // The allowed values include " 0 dB" with its leading space, which the tables below show as it
  // is.
  static Reply AudioMixer(const char* vol_master) {
    return Reply::JSON(R"({"Audio Mixer": {"Vol Master": {"current": ")" + std::string(vol_master) +
                       R"(", "values": ["OFF", "-1 dB", " 0 dB"], "default": " 0 dB"}}})");
  }
  // Bus IDs run from 8 to 11, so 12 is out of range, and "0x8" in the file matches the device's 8.
  static Reply DriveA(int bus_id) {
    return Reply::JSON(R"({"Drive A Settings": {"Drive": {"current": "Enabled",
        "values": ["Disabled", "Enabled"], "default": "Enabled"},
        "Drive Bus ID": {"current": )" + std::to_string(bus_id) +
                       R"(, "min": 8, "max": 11, "format": "%d", "default": 8}}})");
  }
  // "Network Password" is the secret item; its values must never appear in any output.
  static Reply Network(const char* host, const char* password) {
    return Reply::JSON(R"({"Network Settings": {"Host Name": {"current": ")" + std::string(host) +
                       R"(", "default": ""}, "Network Password": {"current": ")" + password +
                       R"(", "default": ""}}})");
  }

  // The device before an import, and as it reads back after it took every change of the
  // files below (a later script starts over).
  void Script(Reply network_after = Network("c64u", "n3w")) {
    // Each category gets two replies in turn: the first for the plan read, the second for the
    // readback after the batch.
    device().OnEach("GET", "/v1/configs/Audio%20Mixer/*", {AudioMixer(" 0 dB"), AudioMixer("-1 dB")});
    device().OnEach("GET", "/v1/configs/Drive%20A%20Settings/*", {DriveA(8), DriveA(9)});
    // `network_after` lets a test make the readback differ from what was sent, such as a cut host
    // name or password.
    device().OnEach("GET", "/v1/configs/Network%20Settings/*",
                    {Network("c64u", "sekrit"), std::move(network_after)});
  }

  // The bodies of the batches sent, in order.
  Strings Batches() {
    // Only POSTs count, and every one must be JSON sent to /v1/configs.
    Strings bodies;
    for (const SentRequest& request : device().Requests()) {
      if (request.method != "POST") continue;
      EXPECT_EQ(request.content_type, "application/json");
      EXPECT_EQ(request.target, "/v1/configs");
      bodies.push_back(request.body);
    }
    return bodies;
  }
};

TEST_F(SettingsImportTest, SendsOnlyWhatDiffersAndReportsTheUnknown) {
  Ran ran = Run({"settings", "import", "c64u.toml"});
  ASSERT_EQ(ran.status, 0) << ran;
  // Only the categories the file names are read, and read back once changed.
  EXPECT_EQ(device().Seen(),
            (Strings{"GET /v1/configs", "GET /v1/configs/Audio%20Mixer/*",
                     "GET /v1/configs/Drive%20A%20Settings/*", "POST /v1/configs",
                     "GET /v1/configs", "GET /v1/configs/Audio%20Mixer/*",
                     "GET /v1/configs/Drive%20A%20Settings/*"}));
  // Both categories fit one batch; the bus ID goes as the string "9", and "Audio Mixer" takes the
  // device's spelling.
  EXPECT_EQ(
      Batches(),
      Strings{R"({"Audio Mixer":{"Vol Master":"-1 dB"},"Drive A Settings":{"Drive Bus ID":"9"}})"});
  // "Drive", which already matched, does not appear; the unknown entries follow as info lines, in
  // file order.
  EXPECT_EQ(ran.out,
            "Category          Item          Device  File   \n"
            "----------------  ------------  ------  -----  \n"
            "Audio Mixer       Vol Master     0 dB   -1 dB  \n"
            "Drive A Settings  Drive Bus ID  8       9      \n"
            "ℹ Not sent: Drive A Settings / 'Nope': the device has no such item\n"
            "ℹ Not sent: 'Nowhere': the device has no such category\n"
            "✓ Changed 2 settings (live, not saved: run `kelvo settings save` to keep them after "
            "power-off)\n");

  // The first run used both queued replies of each category, so the script is queued again.
  Script();
  Ran json = RunJSON({"settings", "import", "c64u.toml", "--save"});
  ASSERT_EQ(json.status, 0) << json;
  // The save comes last, after the readback.
  EXPECT_EQ(device().Seen().back(), "PUT /v1/configs:save_to_flash");
  const nlohmann::json data = ParseOut(json)["data"];
  EXPECT_EQ(data["changed"][0], nlohmann::json({{"category", "Audio Mixer"},
                                                {"item", "Vol Master"},
                                                {"from", " 0 dB"},
                                                {"to", "-1 dB"}}));
  EXPECT_EQ(data["unknown"].size(), 2u);
  EXPECT_EQ(data["saved"], true);
}

TEST_F(SettingsImportTest, DryRunSendsNothing) {
  // With `--dry-run`, `--save` is ignored: the last request is the plan read, not a save.
  Ran ran = Run({"settings", "import", "c64u.toml", "--dry-run", "--save"});
  ASSERT_EQ(ran.status, 0) << ran;
  EXPECT_EQ(Batches(), Strings{});
  EXPECT_EQ(device().Seen().back(), "GET /v1/configs/Drive%20A%20Settings/*");
  EXPECT_NE(ran.out.find("✓ Would change 2 settings (dry run: nothing sent)"), std::string::npos)
      << ran;
}

TEST_F(SettingsImportTest, AValueTheDeviceWouldRefuseStopsEverything) {
  // Both invalid values are reported together, with their line numbers, before anything is sent.
  WriteLocal("bad.toml",
             "[\"Drive A Settings\"]\n\"Drive Bus ID\" = 12\n"
             "[\"Audio Mixer\"]\n\"Vol Master\" = \"loud\"\n");
  Ran ran = Run({"settings", "import", "bad.toml"});
  EXPECT_EQ(ran.status, 1) << ran;
  EXPECT_EQ(Batches(), Strings{});
  EXPECT_EQ(ran.err,
            FailureText("Failed to import settings",
                        {"line 2: Drive A Settings / Drive Bus ID: 12 is outside the range of "
                         "Drive Bus ID: 8 to 11",
                         "line 4: Audio Mixer / Vol Master: 'loud' is not an allowed value of Vol "
                         "Master; allowed values: OFF, -1 dB,  0 dB",
                         "nothing was sent"}));

  // A file that fails to parse stops before any request, and its error starts with the file name.
  WriteLocal("broken.toml", "[\"Drive A Settings\"]\n\"Drive Bus ID\" = true\n");
  device().ClearRequests();
  Ran broken = Run({"settings", "import", "broken.toml"});
  EXPECT_EQ(broken.status, 1) << broken;
  EXPECT_NE(broken.err.find("broken.toml: line 2: 'Drive Bus ID' in 'Drive A Settings' is true "
                            "or false"),
            std::string::npos)
      << broken;
  EXPECT_EQ(device().RequestCount(), 0u);
}

TEST_F(SettingsImportTest, ThePasswordIsAppliedButNeverShown) {
  WriteLocal("secret.toml", "[\"Network Settings\"]\n\"Network Password\" = \"n3w\"\n");
  // The device's old password and the file's new one must both stay out of standard output and
  // standard error in every mode; each run queues the script again.
  for (const std::vector<std::string>& args :
       {Strings{"settings", "diff", "secret.toml", "--verbose"},
        Strings{"settings", "import", "secret.toml", "--verbose"},
        Strings{"settings", "import", "secret.toml", "--json"}}) {
    Script();
    Ran ran = Run(args);
    for (const char* secret : {"n3w", "sekrit"}) {
      EXPECT_EQ(ran.out.find(secret), std::string::npos) << ran;
      EXPECT_EQ(ran.err.find(secret), std::string::npos) << ran;
    }
    EXPECT_NE(ran.out.find("(hidden)"), std::string::npos) << ran;
  }
  // Requests are not cleared between runs: the diff sends nothing and each import sends one batch,
  // so two bodies in all.
  EXPECT_EQ(Batches(), (Strings{R"({"Network Settings":{"Network Password":"n3w"}})",
                                R"({"Network Settings":{"Network Password":"n3w"}})"}));
}

TEST_F(SettingsImportTest, ReportsWhatTheDeviceHoldsAfterwards) {
  // The device refuses one item of the batch and applies the other.
  device().OnEach("GET", "/v1/configs/Drive%20A%20Settings/*", {DriveA(8), DriveA(8)});
  device().On(
      "POST", "/v1/configs",
      Reply::JSON(R"j({"errors": ["Value 9 is outside of the allowable range (8-8)"]})j", 400));
  // The device's own refusal comes first, then the readback mismatch, then the count of the rest.
  Ran ran = Run({"settings", "import", "c64u.toml"});
  EXPECT_EQ(ran.status, 1) << ran;
  EXPECT_EQ(ran.err,
            FailureText("Failed to import settings",
                        {"Value 9 is outside of the allowable range (8-8)",
                         "Drive A Settings / Drive Bus ID: the device holds '8', not the value sent",
                         "the device took the other 1 setting of the file (live, not saved)"}));

  // The only item refused: there were no others to take.
  WriteLocal("one.toml", "[\"Drive A Settings\"]\n\"Drive Bus ID\" = 9\n");
  // The POST reply set above stays in place; only the category replies are queued again, and the
  // drive's are then replaced so the readback still shows 8.
  Script();
  device().OnEach("GET", "/v1/configs/Drive%20A%20Settings/*", {DriveA(8), DriveA(8)});
  Ran one = Run({"settings", "import", "one.toml"});
  EXPECT_EQ(one.status, 1) << one;
  EXPECT_EQ(one.err,
            FailureText("Failed to import settings",
                        {"Value 9 is outside of the allowable range (8-8)",
                         "Drive A Settings / Drive Bus ID: the device holds '8', not the value sent",
                         "the device holds none of the changed settings as the file has them"}));

  // A text longer than the device keeps comes back cut, and a password's cut stays hidden.
  device().On("POST", "/v1/configs", Reply::JSON(R"({"errors": []})"));
  // The host name is 29 characters long, and the readback returns it cut to 8 with '*'.
  WriteLocal("long.toml",
             "[\"Network Settings\"]\n\"Host Name\" = \"the-kitchen-c64-by-the-window\"\n"
             "\"Network Password\" = \"n3w\"\n");
  // The password reads back as sent, so it is the "other 1 setting" taken.
  Script(Network("the-kit*", "n3w"));
  Ran cut = Run({"settings", "import", "long.toml"});
  EXPECT_EQ(cut.status, 1) << cut;
  EXPECT_EQ(cut.err, FailureText("Failed to import settings",
                                 {"Network Settings / Host Name: the device keeps at most 8 "
                                  "characters of it and holds 'the-kit*' (29 sent, cut with '*' "
                                  "at the end)",
                                  "the device took the other 1 setting of the file (live, not "
                                  "saved)"}));
  // The password reads back as "n3*": the mismatch is reported as hidden, and even the prefix "n3"
  // must not appear.
  Script(Network("c64u", "n3*"));
  Ran secret = Run({"settings", "import", "long.toml", "--verbose"});
  EXPECT_EQ(secret.status, 1) << secret;
  EXPECT_NE(secret.err.find("Network Password: the device holds (hidden), not the value sent"),
            std::string::npos)
      << secret;
  EXPECT_EQ(secret.err.find("n3"), std::string::npos) << secret;
}

TEST_F(SettingsImportTest, RefusesWhatCouldNeverBeSentOrHoldsNothing) {
  // A value that does not fit one request alone: nothing goes, and the password stays hidden.
  WriteLocal("huge.toml",
             "[\"Network Settings\"]\n\"Network Password\" = \"" + std::string(40000, 'p') +
                 "\"\n");
  Ran huge = Run({"settings", "import", "huge.toml"});
  EXPECT_EQ(huge.status, 1) << huge;
  EXPECT_EQ(huge.err, FailureText("Failed to import settings",
                                  {"line 2: Network Settings / Network Password: the value is "
                                   "40000 bytes long; the device takes at most 32768 bytes in a "
                                   "request, names included",
                                   "nothing was sent"}));
  EXPECT_EQ(Batches(), Strings{});

  // A file with no settings is no backup that agrees with the device.
  struct Empty {
    const char* name;
    const char* text;
  };
  // The last text puts the characters "\x0a" literally inside a comment, so the whole file is a
  // single comment line.
  for (const Empty& file : {Empty{"empty.toml", ""}, Empty{"comments.toml", "# nothing\n\n"},
                            Empty{"tables.toml", "[\"Audio Mixer\"]\n"},
                            Empty{"empty.json", "{}"},
                            Empty{"oneline.toml", "# Settings\\x0a[\"Audio Mixer\"]\\x0a\n"}}) {
    WriteLocal(file.name, file.text);
    // Both commands must fail before any request and print nothing to standard output.
    for (const char* command : {"diff", "import"}) {
      device().ClearRequests();
      Ran ran = Run({"settings", command, file.name});
      EXPECT_EQ(ran.status, 1) << file.name << " " << command << "\n" << ran;
      EXPECT_NE(ran.err.find(std::string(file.name) + ": the file holds no settings"),
                std::string::npos)
          << ran;
      EXPECT_EQ(ran.out, "") << ran;
      EXPECT_EQ(device().RequestCount(), 0u);
    }
  }
}

TEST_F(SettingsImportTest, DiffShowsTheDifferencesAndExitsAsDiffDoes) {
  // Four differences: two items that differ, the unknown item "Nope" and the unknown category's
  // item; any difference exits 1.
  Ran ran = Run({"settings", "diff", "c64u.toml"});
  EXPECT_EQ(ran.status, 1) << ran;
  EXPECT_EQ(ran.out,
            "Category          Item          Device               File   \n"
            "----------------  ------------  -------------------  -----  \n"
            "Audio Mixer       Vol Master     0 dB                -1 dB  \n"
            "Drive A Settings  Drive Bus ID  8                    9      \n"
            "Drive A Settings  Nope          (not on the device)  1      \n"
            "Nowhere           X             (not on the device)  y      \n");
  EXPECT_EQ(Batches(), Strings{});

  Script();
  Ran json = RunJSON({"settings", "diff", "c64u.toml"});
  EXPECT_EQ(json.status, 1) << json;
  const nlohmann::json data = ParseOut(json);
  EXPECT_EQ(data["equal"], false);
  EXPECT_EQ(data["differences"].size(), 4u);
  // Entry 2 is "Nope", which the device lacks, so its device value is null.
  EXPECT_EQ(data["differences"][2]["device"], nullptr);

  // The checked "0x8" equals the device's 8, so the only entry is kSame and the diff exits 0.
  WriteLocal("same.toml", "[\"Drive A Settings\"]\n\"Drive Bus ID\" = \"0x8\"\n");
  Script();
  Ran same = Run({"settings", "diff", "same.toml"});
  EXPECT_EQ(same.status, 0) << same;
  EXPECT_EQ(same.out, "✓ The device holds every setting of same.toml\n");
  Script();
  Ran same_json = RunJSON({"settings", "diff", "same.toml"});
  EXPECT_EQ(same_json.status, 0) << same_json;
  EXPECT_EQ(ParseOut(same_json), nlohmann::json({{"file", "same.toml"},
                                                 {"equal", true},
                                                 {"differences", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace kelvo::app::testing
