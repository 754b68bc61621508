// `settings` in-process: the listings in the device's order with secrets hidden, the check
// of a new value before anything is sent, the flash commands and the confirmation of reset.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::app::testing {
namespace {

// A choice item whose values hold " 0 dB" with an aligning blank and "-1 dB" starting with a dash,
// the two spellings the set cases lean on.
constexpr char kVolMaster[] =
    R"({"Audio Mixer": {"Vol Master": {"current": " 0 dB",
        "values": ["OFF", "-1 dB", " 0 dB", "+1 dB"], "default": " 0 dB"}}, "errors": []})";
// A number item with range 8 to 11 and the bare "%d" format, for which get shows no "Shown as"
// line.
constexpr char kBusID[] =
    R"({"Drive A Settings": {"Drive Bus ID": {"current": 8, "min": 8, "max": 11,
        "format": "%d", "default": 8}}, "errors": []})";
// A text item with no "values", "min" or "max", so any text is taken as it is.
constexpr char kHostName[] =
    R"({"Network Settings": {"Host Name": {"current": "c64u", "default": ""}}, "errors": []})";
// A password item; "sekrit" must never reach any output.
constexpr char kPassword[] =
    R"({"Network Settings": {"Network Password": {"current": "sekrit", "default": ""}},
        "errors": []})";
// Two categories, each with an item named "Drive", so that the pattern "Drive*" matches two
// settings.
constexpr char kTwoItems[] =
    R"({"Drive A Settings": {"Drive": {"current": "Enabled", "values": ["Disabled", "Enabled"],
        "default": "Enabled"}}, "Drive B Settings": {"Drive": {"current": "Disabled",
        "values": ["Disabled", "Enabled"], "default": "Disabled"}}, "errors": []})";

// Commands run in-process against the harness's device; WorkPath and ReadWork reach the files the
// commands write in the work directory.
class SettingsCommandTest : public CommandTest {
 protected:
  std::string WorkPath(const std::string& name) const { return work() + "/" + name; }
  std::string ReadWork(const std::string& name) const {
    return platform::testing::ReadText(WorkPath(name));
  }
};

// Without a category the names come in the reply's order. With one, names are padded to the
// longest name and its colon plus one blank ("Ultimate Ident Service:" is 23 characters, so values
// start at column 24 after the indent), and the password reads "(hidden)" in text and JSON alike.
TEST_F(SettingsCommandTest, ListsCategoriesAndValuesInTheDeviceOrder) {
  device().On("GET", "/v1/configs",
              Reply::JSON(R"({"categories": ["Audio Mixer", "Tape Settings"], "errors": []})"));
  Ran names = Run({"settings", "list"});
  EXPECT_EQ(names.status, 0) << names;
  EXPECT_EQ(names.out, "Setting categories\n\nAudio Mixer\nTape Settings\n");

  device().On("GET", "/v1/configs/Network%20Settings",
              Reply::JSON(R"({"Network Settings": {"Host Name": "c64u",
                  "Network Password": "sekrit", "Ultimate Ident Service": "Enabled"},
                  "errors": []})"));
  Ran text = Run({"settings", "list", "Network Settings"});
  EXPECT_EQ(text.status, 0) << text;
  EXPECT_EQ(text.out,
            "Network Settings\n\n"
            "  Host Name:              c64u\n"
            "  Network Password:       (hidden)\n"
            "  Ultimate Ident Service: Enabled\n");
  Ran json = RunJSON({"settings", "list", "Network Settings"});
  EXPECT_EQ(json.status, 0) << json;
  EXPECT_EQ(json.out,
            "{\n  \"Network Settings\": {\n    \"Host Name\": \"c64u\",\n"
            "    \"Network Password\": \"(hidden)\",\n"
            "    \"Ultimate Ident Service\": \"Enabled\"\n  }\n}\n");

  // A pattern for which the reply has no category ends with status 1, and the message names the
  // pattern.
  device().On("GET", "/v1/configs/nothing*", Reply::JSON(R"({"errors": []})"));
  Ran none = Run({"settings", "list", "nothing*"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no setting category matches 'nothing*'"), std::string::npos) << none;
}

TEST_F(SettingsCommandTest, GetShowsWhatTheDeviceSaysAboutAnItem) {
  device().On("GET", "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID", Reply::JSON(kBusID));
  // A number's detail lists current, default, minimum and maximum; the bare "%d" adds no line of
  // its own.
  Ran number = Run({"settings", "get", "Drive A Settings", "Drive Bus ID"});
  EXPECT_EQ(number.status, 0) << number;
  EXPECT_EQ(number.out,
            "Drive A Settings / Drive Bus ID\n\n"
            "  Current:           8\n  Default:           8\n"
            "  Minimum:           8\n  Maximum:           11\n");

  // A format that adds to the number is shown applied to it; the bare "%d" says nothing.
  device().On("GET", "/v1/configs/Drive%20A%20Settings/Disk%20swap%20delay",
              Reply::JSON(R"({"Drive A Settings": {"Disk swap delay": {"current": 8, "min": 1,
                  "max": 10, "format": "%d00 ms", "default": 1}}, "errors": []})"));
  // The format "%d00 ms" applied to current 8 gives "800 ms", shown below the limits.
  Ran delay = Run({"settings", "get", "Drive A Settings", "Disk swap delay"});
  EXPECT_EQ(delay.status, 0) << delay;
  EXPECT_EQ(delay.out,
            "Drive A Settings / Disk swap delay\n\n"
            "  Current:           8\n  Default:           1\n"
            "  Minimum:           1\n  Maximum:           10\n  Shown as:          800 ms\n");

  device().On("GET", "/v1/configs/Network%20Settings/Network%20Password", Reply::JSON(kPassword));
  // --verbose writes a trace to standard error, so both streams are searched for the password.
  Ran secret = Run({"settings", "get", "Network Settings", "Network Password", "--verbose"});
  EXPECT_EQ(secret.status, 0) << secret;
  EXPECT_EQ(secret.out.find("sekrit"), std::string::npos) << secret;
  EXPECT_EQ(secret.err.find("sekrit"), std::string::npos) << secret;
  EXPECT_NE(secret.out.find("(hidden)"), std::string::npos) << secret;

  // An empty category object is no match: status 1, and the item's pattern appears in the message.
  device().On("GET", "/v1/configs/Tape%20Settings/x", Reply::JSON(R"({"Tape Settings": {}})"));
  Ran none = Run({"settings", "get", "Tape Settings", "x"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no setting matches 'x'"), std::string::npos) << none;
}

// An item's detail as the device gives it once it holds `current` (a JSON value).
std::string HostNameHolding(const std::string& current) {
  // `current` is spliced in as raw JSON, so text must come quoted, as in HostNameHolding(R"("my
  // c64")"), while a number may come bare.
  return R"({"Network Settings": {"Host Name": {"current": )" + current +
         R"(, "default": ""}}, "errors": []})";
}

// One `settings set` run: what the device first reports, what it holds afterwards, and the single
// PUT, or none, that the value must lead to.
struct SetCase {
  const char* name;
  std::vector<std::string> args;  // after "settings set"
  const char* route;              // where the item's detail comes from
  const char* detail;
  // Compared whole, query included: spaces are sent as '+', so "my c64" goes as "value=my+c64".
  const char* sent;   // the PUT target; "" when nothing may be sent
  const char* error;  // a part of standard error on refusal; "" on success
  std::string after = "";  // the detail once the value is sent; "" when it is `detail`
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SettingsSetTest : public SettingsCommandTest,
                        public ::testing::WithParamInterface<SetCase> {};

// The route answers in turn with `detail` and then with `after`, the read back once the value is
// sent. A value the device then holds otherwise still ends with status 1.
TEST_P(SettingsSetTest, ChecksTheValueBeforeSending) {
  const SetCase& c = GetParam();
  const std::string after = c.after.empty() ? c.detail : c.after;
  device().OnEach("GET", c.route, {Reply::JSON(c.detail), Reply::JSON(after)});
  // The value is read back under the names the device spells, which the user may not have.
  if (const std::string sent = std::string(c.sent).substr(0, std::string(c.sent).find('?'));
      !sent.empty() && sent != c.route) {
    // Needed only when the user's names differ from the device's: "audio mixer/vol master" is read
    // back at the PUT target without its query, ".../Audio%20Mixer/Vol%20Master".
    device().On("GET", sent, Reply::JSON(after));
  }
  std::vector<std::string> args = {"settings", "set"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Ran ran = Run(args);
  Strings puts;
  // Seen holds "METHOD target" strings; dropping "PUT " leaves targets that compare directly with
  // `sent`.
  for (const std::string& seen : device().Seen()) {
    if (seen.starts_with("PUT ")) puts.push_back(seen.substr(4));
  }
  // Exactly the expected PUT on success and on what the device does with the value; none at all
  // when the value fails the local check first.
  EXPECT_EQ(puts, std::string(c.sent).empty() ? Strings{} : Strings{c.sent});
  if (std::string(c.error).empty()) {
    EXPECT_EQ(ran.status, 0) << ran;
    // A set only changes the running value, so success reminds the user of `kelvo settings save`.
    EXPECT_NE(ran.out.find("not saved"), std::string::npos) << ran;
    EXPECT_NE(ran.out.find("kelvo settings save"), std::string::npos) << ran;
  } else {
    EXPECT_EQ(ran.status, 1) << ran;
    EXPECT_NE(ran.err.find(c.error), std::string::npos) << ran;
  }
}

// "off" is sent as the device's "OFF". "0 dB" matches " 0 dB" and goes as "+0+dB", the leading
// blank encoded as '+'. "0xA" goes as decimal 10, and "12" exceeds the maximum 11.
// "the-kitchen-c64-by-the-window" is 29 characters, and a device holding "the-kit*" keeps 8. A
// read back of "c64u" after "kitchen" is a refusal although the PUT went. 2100 characters make a
// request too long to send, and "Drive*" matching two items is refused before any PUT.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsSetTest,
    ::testing::Values(
        SetCase{"ChoiceInAnyCaseSentAsTheDeviceSpellsIt",
                {"audio mixer", "vol master", "off"},
                "/v1/configs/audio%20mixer/vol%20master",
                kVolMaster,
                "/v1/configs/Audio%20Mixer/Vol%20Master?value=OFF",
                "",
                R"({"Audio Mixer": {"Vol Master": {"current": "OFF",
                    "values": ["OFF", "-1 dB", " 0 dB", "+1 dB"], "default": " 0 dB"}}})"},
        SetCase{"ChoiceWithoutItsAligningBlank",
                {"Audio Mixer", "Vol Master", "0 dB"},
                "/v1/configs/Audio%20Mixer/Vol%20Master",
                kVolMaster,
                "/v1/configs/Audio%20Mixer/Vol%20Master?value=+0+dB",
                ""},
        // The device's own values may start with "-": no "--" needed before them.
        SetCase{"ChoiceStartingWithADash",
                {"Audio Mixer", "Vol Master", "-1 dB", "--verbose"},
                "/v1/configs/Audio%20Mixer/Vol%20Master",
                kVolMaster,
                "/v1/configs/Audio%20Mixer/Vol%20Master?value=-1+dB",
                "",
                R"({"Audio Mixer": {"Vol Master": {"current": "-1 dB",
                    "values": ["OFF", "-1 dB", " 0 dB", "+1 dB"], "default": " 0 dB"}}})"},
        SetCase{"ChoiceUnknownListsTheAllowedValues",
                {"Audio Mixer", "Vol Master", "loud"},
                "/v1/configs/Audio%20Mixer/Vol%20Master",
                kVolMaster,
                "",
                "'loud' is not an allowed value of Vol Master; allowed values: OFF, -1 dB,  0 dB, "
                "+1 dB"},
        SetCase{"NumberInHexSentInDecimal",
                {"Drive A Settings", "Drive Bus ID", "0xA"},
                "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID",
                kBusID,
                "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID?value=10",
                "",
                R"({"Drive A Settings": {"Drive Bus ID": {"current": 10, "min": 8, "max": 11,
                    "format": "%d", "default": 8}}})"},
        SetCase{"NumberOutOfRange",
                {"Drive A Settings", "Drive Bus ID", "12"},
                "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID",
                kBusID,
                "",
                "12 is outside the range of Drive Bus ID: 8 to 11"},
        SetCase{"NumberNotANumber",
                {"Drive A Settings", "Drive Bus ID", "9x"},
                "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID",
                kBusID,
                "",
                "'9x' is not a whole number; Drive Bus ID takes 8 to 11"},
        SetCase{"TextAsItIs",
                {"Network Settings", "Host Name", "my c64"},
                "/v1/configs/Network%20Settings/Host%20Name",
                kHostName,
                "/v1/configs/Network%20Settings/Host%20Name?value=my+c64",
                "",
                HostNameHolding(R"("my c64")")},
        // The device keeps what fits its field and marks the cut: the report says so.
        SetCase{"TextCutByTheDevice",
                {"Network Settings", "Host Name", "the-kitchen-c64-by-the-window"},
                "/v1/configs/Network%20Settings/Host%20Name",
                kHostName,
                "/v1/configs/Network%20Settings/Host%20Name?value=the-kitchen-c64-by-the-window",
                "Network Settings / Host Name: the device keeps at most 8 characters of it and "
                "holds 'the-kit*' (29 sent, cut with '*' at the end)",
                HostNameHolding(R"("the-kit*")")},
        SetCase{"TextTheDeviceDidNotTake",
                {"Network Settings", "Host Name", "kitchen"},
                "/v1/configs/Network%20Settings/Host%20Name",
                kHostName,
                "/v1/configs/Network%20Settings/Host%20Name?value=kitchen",
                "Network Settings / Host Name: the device holds 'c64u', not the value sent"},
        // A request head the device cannot read gets no reply at all: it never goes.
        SetCase{"TextTooLongForARequest",
                {"Network Settings", "Host Name", std::string(2100, 'x')},
                "/v1/configs/Network%20Settings/Host%20Name",
                kHostName,
                "",
                "the request is too long for the device"},
        SetCase{"PatternMatchingTwoItemsRefused",
                {"Drive*", "Drive", "Enabled"},
                "/v1/configs/Drive*/Drive",
                kTwoItems,
                "",
                "matches 2 settings: Drive A Settings / Drive, Drive B Settings / Drive"},
        SetCase{"NothingMatches",
                {"Drive A Settings", "Nope", "1"},
                "/v1/configs/Drive%20A%20Settings/Nope",
                R"({"Drive A Settings": {}, "errors": []})",
                "",
                "no setting matches 'Nope'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The password goes only in the PUT query and is read back afterwards; no output stream shows it.
TEST_F(SettingsCommandTest, SettingAPasswordNeverShowsIt) {
  const auto holding = [](const std::string& current) {
    return Reply::JSON(R"({"Network Settings": {"Network Password": {"current": ")" + current +
                       R"(", "default": ""}}, "errors": []})");
  };
  const std::string route = "/v1/configs/Network%20Settings/Network%20Password";
  device().OnEach("GET", route, {Reply::JSON(kPassword), holding("n3wpass")});
  Ran ran = Run({"settings", "set", "Network Settings", "Network Password", "n3wpass", "--verbose"});
  EXPECT_EQ(ran.status, 0) << ran;
  // The last request is the read-back GET; the second, after the detail, is the PUT carrying the
  // value.
  EXPECT_EQ(device().LastRequest().target, route);
  EXPECT_EQ(device().Requests()[1].target, route + "?value=n3wpass");

  // Cut by the device: the report says so without showing what it kept.
  device().OnEach("GET", route, {Reply::JSON(kPassword), holding("n3wpa*")});
  // "n3wpassword" is 11 characters and the device holds the 6 of "n3wpa*": the cut is reported
  // with its length, but the kept value reads "(hidden)".
  Ran cut = Run({"settings", "set", "Network Settings", "Network Password", "n3wpassword"});
  EXPECT_EQ(cut.status, 1) << cut;
  EXPECT_NE(cut.err.find("keeps at most 6 characters of it and holds (hidden)"), std::string::npos)
      << cut;
  // "n3w" catches any part of both new values and "sekrit" the old one, in either stream of either
  // run.
  for (const Ran& run : {ran, cut}) {
    for (const char* secret : {"n3w", "sekrit"}) {
      EXPECT_EQ(run.out.find(secret), std::string::npos) << run;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << run;
    }
  }
}

// save and load each send one PUT and read nothing; the JSON status of save carries the device's
// "written" list.
TEST_F(SettingsCommandTest, FlashCommandsSendTheirRequest) {
  device().On("PUT", "/v1/configs:save_to_flash",
              Reply::JSON(R"({"written": ["Audio Mixer"], "errors": []})"));
  Ran save = RunJSON({"settings", "save"});
  EXPECT_EQ(save.status, 0) << save;
  EXPECT_EQ(ParseOut(save),
            StatusJSON("Settings saved to flash", true, {{"written", {"Audio Mixer"}}}));
  Ran load = Run({"settings", "load"});
  EXPECT_EQ(load.status, 0) << load;
  EXPECT_EQ(device().Seen(),
            (Strings{"PUT /v1/configs:save_to_flash", "PUT /v1/configs:load_from_flash"}));
}

// The harness runs without a terminal, so no prompt can confirm; without --yes not one request is
// sent.
TEST_F(SettingsCommandTest, ResetNeedsYesWithoutATerminal) {
  Ran refused = Run({"settings", "reset"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, FailureText("Failed to reset settings",
                                     {"resetting every setting needs confirmation: add --yes"}));
  EXPECT_EQ(device().RequestCount(), 0u);

  Ran reset = Run({"settings", "reset", "--yes"});
  EXPECT_EQ(reset.status, 0) << reset;
  EXPECT_EQ(device().Seen(), Strings{"PUT /v1/configs:reset_to_default"});
}

// 9 lies within the detail's range of 8 to 11, so the local check passes and the PUT goes; the
// device's 400 reply and its error text decide the outcome.
TEST_F(SettingsCommandTest, DeviceRefusalIsReported) {
  device().On("GET", "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID", Reply::JSON(kBusID));
  device().On(
      "PUT", "/v1/configs/Drive%20A%20Settings/Drive%20Bus%20ID",
      Reply::JSON(R"j({"errors": ["Value 9 is outside of the allowable range (8-8)"]})j", 400));
  Ran ran = Run({"settings", "set", "Drive A Settings", "Drive Bus ID", "9"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("Value 9 is outside of the allowable range (8-8)"), std::string::npos)
      << ran;
}

// Three items of two categories yield two exported settings, because by default the password is
// left out, both value and name.
TEST_F(SettingsCommandTest, ExportWritesEveryItemWithoutSecrets) {
  device().On("GET", "/v1/configs",
              Reply::JSON(R"({"categories": ["Network Settings", "Drive A Settings"],
                  "errors": []})"));
  device().On("GET", "/v1/configs/Network%20Settings",
              Reply::JSON(R"({"Network Settings": {"Host Name": "küche",
                  "Network Password": "sekrit"}, "errors": []})"));
  device().On("GET", "/v1/configs/Drive%20A%20Settings",
              Reply::JSON(R"({"Drive A Settings": {"Drive Bus ID": 8}, "errors": []})"));
  // The header's product and firmware come from /v1/info; its date line changes with each run and
  // is not compared.
  device().On("GET", "/v1/info",
              Reply::JSON(R"({"product": "C64 Ultimate", "firmware_version": "3.15",
                  "errors": []})"));
  Ran ran = Run({"settings", "export", "c64u.toml"});
  ASSERT_EQ(ran.status, 0) << ran;
  EXPECT_NE(ran.out.find("Exported 2 settings of 2 categories to c64u.toml"), std::string::npos)
      << ran;
  const std::string text = ReadWork("c64u.toml");
  EXPECT_TRUE(
      text.starts_with("# Settings of the C64 Ultimate, exported by kelvo\n"
                       "# Device: C64 Ultimate, firmware 3.15\n# Date: "))
      << text;
  // Categories come in the device's order as quoted TOML table names with a blank line between
  // them; text is quoted with non-ASCII kept, and numbers are bare.
  EXPECT_NE(text.find("\n[\"Network Settings\"]\n\"Host Name\" = \"küche\"\n\n"
                      "[\"Drive A Settings\"]\n\"Drive Bus ID\" = 8\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("sekrit"), std::string::npos) << text;
  EXPECT_EQ(text.find("Network Password"), std::string::npos) << text;

  // An existing file stays as it was.
  Ran again = Run({"settings", "export", "c64u.toml", "--include-secrets"});
  EXPECT_EQ(again.status, 1) << again;
  EXPECT_EQ(ReadWork("c64u.toml"), text);

  Ran secrets = Run({"settings", "export", "all.toml", "--include-secrets"});
  ASSERT_EQ(secrets.status, 0) << secrets;
  EXPECT_NE(ReadWork("all.toml").find("\"Network Password\" = \"sekrit\""), std::string::npos);
  // A file holding secrets is readable and writable by its owner only.
  EXPECT_EQ(
      std::filesystem::status(WorkPath("all.toml")).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Without a file name in JSON mode, the settings come as one object on standard output, still
  // without the password.
  Ran json = RunJSON({"settings", "export"});
  ASSERT_EQ(json.status, 0) << json;
  EXPECT_EQ(ParseOut(json),
            nlohmann::json::parse(R"({"Network Settings": {"Host Name": "küche"},
                                                  "Drive A Settings": {"Drive Bus ID": 8}})"));
}

}  // namespace
}  // namespace kelvo::app::testing
