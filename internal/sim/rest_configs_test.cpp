// The device's settings over HTTP: the listings and their wildcards, single changes and
// their refusals, the JSON batch with every refusal, the flash copy across a restart, and
// the network password taking effect.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;
using nlohmann::json;
using nlohmann::ordered_json;

class RestConfigsTest : public RestFixture {
 protected:
  HTTPReply PostBatch(const std::string& body, const std::string& type = "application/json") {
    std::string raw = "POST /v1/configs HTTP/1.1\r\nHost: device\r\n";
    if (!type.empty()) raw += "Content-Type: " + type + "\r\n";
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return RawExchange(port_, raw);
  }
  // The current value of one item, as the detail form shows it.
  json Current(const std::string& category, const std::string& item) {
    const HTTPReply reply = Send("GET", "/v1/configs/" + category + "/" + item);
    EXPECT_EQ(reply.status, 200) << reply;
    const json data = reply.JSON();
    for (const auto& [name, items] : data.items()) {
      if (name != "errors") return items.begin()->at("current");
    }
    ADD_FAILURE() << "no item in " << reply;
    return nullptr;
  }
};

TEST_F(RestConfigsTest, ListsTheCategoriesInTheDeviceOrder) {
  const HTTPReply reply = Send("GET", "/v1/configs");
  ASSERT_EQ(reply.status, 200) << reply;
  const auto names = reply.JSON().at("categories").get<std::vector<std::string>>();
  ASSERT_EQ(names.size(), 19u);
  EXPECT_EQ(names.front(), "Audio Mixer");
  EXPECT_EQ(names[9], "Network Settings");
  EXPECT_EQ(names.back(), "User Interface Settings");
}

TEST_F(RestConfigsTest, ShowsMatchingCategoriesAndItems) {
  struct Case {
    std::string name;
    std::string target;
    std::string expected;  // the whole reply, in its key order
  };
  const Case cases[] = {
      {"item detail of a number", "/v1/configs/drive%20a%20settings/disk*",
       R"({"Drive A Settings": {"Disk swap delay": {"current": 1, "min": 1, "max": 10,
           "format": "%d00 ms", "default": 1}}, "errors": []})"},
      {"item detail of a string", "/v1/configs/data%20streams/stream%20vic%20to",
       R"({"Data Streams": {"Stream VIC to": {"current": "239.0.1.64:11000",
           "default": "239.0.1.64:11000"}}, "errors": []})"},
      {"item detail with presets", "/v1/configs/network%20settings/unique%20id",
       R"({"Network Settings": {"Unique ID": {"current": "Default", "presets": ["", "Default"],
           "default": "Default"}}, "errors": []})"},
      {"password in clear", "/v1/configs/network%20settings/network%20password",
       R"({"Network Settings": {"Network Password": {"current": "", "default": ""}},
           "errors": []})"},
      {"one category's values", "/v1/configs/tape%20settings",
       R"j({"Tape Settings": {"Tape Playback Rate": "0.98 MHz (PAL)"}, "errors": []})j"},
      {"wildcard over categories", "/v1/configs/drive%20%3F%20settings/drive%20bus%20id",
       R"({"Drive A Settings": {"Drive Bus ID": {"current": 8, "min": 8, "max": 11,
           "format": "%d", "default": 8}},
           "Drive B Settings": {"Drive Bus ID": {"current": 9, "min": 8, "max": 11,
           "format": "%d", "default": 9}}, "errors": []})"},
      {"no category matches", "/v1/configs/nothing*", R"({"errors": []})"},
      {"no item matches", "/v1/configs/tape%20settings/nothing",
       R"({"Tape Settings": {}, "errors": []})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HTTPReply reply = Send("GET", c.target);
    EXPECT_EQ(reply.status, 200) << reply;
    EXPECT_EQ(ordered_json::parse(reply.body), ordered_json::parse(c.expected)) << reply;
  }
}

TEST_F(RestConfigsTest, EnumDetailListsEveryChoice) {
  const json detail = Send("GET", "/v1/configs/audio%20mixer/vol%20ultisid%201")
                          .JSON()["Audio Mixer"]["Vol UltiSid 1"];
  EXPECT_EQ(detail["current"], " 0 dB");
  EXPECT_EQ(detail["default"], " 0 dB");
  ASSERT_EQ(detail["values"].size(), 31u);
  EXPECT_EQ(detail["values"].front(), "OFF");
  EXPECT_FALSE(detail.contains("min"));
}

TEST_F(RestConfigsTest, ChangesOneItemOrRefusesWithTheDeviceText) {
  struct Case {
    std::string name;
    std::string target;
    int status;
    Errors errors;
  };
  const std::string two_elements =
      "When using the 'value' argument, the path should have two elements; the config "
      "category and the config item name. Given: ";
  const Case cases[] = {
      {"number in hex", "/v1/configs/drive%20a%20settings/drive%20bus%20id?value=0x0A", 200, {}},
      {"number out of range",
       "/v1/configs/drive%20a%20settings/drive%20bus%20id?value=12",
       400,
       {"Value 12 is outside of the allowable range (8-11)"}},
      {"choice in any case", "/v1/configs/audio%20mixer/vol%20master?value=off", 200, {}},
      {"no such choice",
       "/v1/configs/audio%20mixer/vol%20master?value=loud",
       400,
       {"Value 'loud' is not a valid choice for item Vol Master"}},
      {"one element", "/v1/configs/audio%20mixer?value=1", 400, {two_elements + "'audio mixer'"}},
      {"three elements", "/v1/configs/a/b/c?value=1", 400, {two_elements + "'a/b/c'"}},
      {"no category",
       "/v1/configs/nothing/x?value=1",
       404,
       {"There is no config category that matches 'nothing'"}},
      {"no item",
       "/v1/configs/audio%20mixer/nope?value=1",
       404,
       {"Item 'nope' not found in this configuration category [Audio Mixer]."}},
      {"slash within a name",
       "/v1/configs/c64*/bus%20sharing%20-%20i%2Fo1?value=internal",
       200,
       {}},
      {"colon within a name", "/v1/configs/c64*/dma%20load%20mimics%20id%3A?value=9", 200, {}},
      {"no value",
       "/v1/configs/audio%20mixer/vol%20master",
       400,
       {"Function none requires parameter value"}},
      // The handler would take a third element as the value, but the route requires the
      // parameter first.
      {"value as a third element",
       "/v1/configs/audio%20mixer/vol%20master/OFF",
       400,
       {"Function none requires parameter value"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HTTPReply reply = Send("PUT", c.target);
    EXPECT_EQ(reply.status, c.status) << reply;
    EXPECT_EQ(reply.Errors(), c.errors);
  }
  EXPECT_EQ(Current("drive%20a%20settings", "drive%20bus%20id"), 10);
  EXPECT_EQ(Current("audio%20mixer", "vol%20master"), "OFF");
  EXPECT_EQ(Current("c64*", "bus%20sharing%20-%20i%2Fo1"), "Internal");
  EXPECT_EQ(Current("c64*", "dma%20load%20mimics%20id%3A"), 9);
}

TEST_F(RestConfigsTest, CutsLongTextWithAStarLast) {
  const std::string long_name(40, 'h');
  ASSERT_EQ(Send("PUT", "/v1/configs/network%20settings/host%20name?value=" + long_name).status,
            200);
  EXPECT_EQ(Current("network%20settings", "host%20name"), std::string(30, 'h') + "*");
}

TEST_F(RestConfigsTest, NewPasswordAppliesToTheNextRequest) {
  ASSERT_EQ(Send("PUT", "/v1/configs/network%20settings/network%20password?value=secret").status,
            200);
  EXPECT_EQ(Send("GET", "/v1/version").status, 403);
  EXPECT_EQ(Send("GET", "/v1/version", "X-Password: secret\r\n").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/configs:reset_to_default", "X-Password: secret\r\n").status, 200);
  EXPECT_EQ(Send("GET", "/v1/version").status, 200);
}

TEST_F(RestConfigsTest, BatchesAreRefusedWithTheDeviceTexts) {
  struct Case {
    std::string name;
    std::string type;
    std::string body;
    int status;
    Errors errors;
  };
  std::string many_tokens = R"({"Audio Mixer": {)";
  for (int i = 0; i < 520; ++i) many_tokens += (i ? ",\"" : "\"") + std::to_string(i) + "\": 1";
  many_tokens += "}}";
  const Case cases[] = {
      {"charset",
       "application/json; charset=utf-8",
       "{}",
       400,
       {"Content type should be 'application/json'."}},
      {"no type", "", "{}", 400, {"Content type should be 'application/json'."}},
      {"too large",
       "application/json",
       std::string(32769, ' '),
       500,
       {"Could not buffer attachment."}},
      {"too many tokens",
       "application/json",
       many_tokens,
       400,
       {"JSON content could not be parsed. Error: -1"}},
      {"bad character",
       "application/json",
       "{\"a\": x}",
       400,
       {"JSON content could not be parsed. Error: -2"}},
      {"incomplete",
       "application/json",
       "{\"a\": {",
       400,
       {"JSON content could not be parsed. Error: -3"}},
      {"blank", "application/json", "  ", 400, {"JSON content could not be parsed. Error: -4"}},
      {"root a list", "application/json", "[1]", 400, {"Root is not an object."}},
      {"every refusal of an item",
       "application/json",
       R"({"Nowhere": {}, "Tape Settings": 1,
           "audio mixer": {"Nope": 1, "Vol Master": {}, "Vol UltiSid 1": true,
                           "Vol UltiSid 2": "loud", "Vol Socket 1": "-6 db"},
           "DRIVE A SETTINGS": {"Drive Bus ID": 11, "Disk swap delay": null}})",
       400,
       {"'Nowhere' is not a valid configuration category name.",
        "Element 'Tape Settings' should be an object.",
        "'Nope' is not a valid item name in category 'Audio Mixer'.",
        "Value given for 'Vol Master' should be a literal.",
        "Value given for 'Vol UltiSid 1' cannot be of type boolean.",
        "Value 'loud' is not a valid choice for item Vol UltiSid 2",
        "Value 0 is outside of the allowable range (1-10)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HTTPReply reply = PostBatch(c.body, c.type);
    EXPECT_EQ(reply.status, c.status) << reply;
    EXPECT_EQ(reply.Errors(), c.errors);
  }
  // The valid items of a refused batch still apply.
  EXPECT_EQ(Current("audio%20mixer", "vol%20socket%201"), "-6 dB");
  EXPECT_EQ(Current("drive%20a%20settings", "drive%20bus%20id"), 11);
}

TEST_F(RestConfigsTest, BatchAppliesEveryItem) {
  const HTTPReply reply = PostBatch(
      R"({"Drive B Settings": {"Drive": "Enabled", "Drive Bus ID": 10},
          "Data Streams": {"Stream VIC to": "10.0.0.2:6000"}})");
  EXPECT_EQ(reply.status, 200) << reply;
  EXPECT_EQ(reply.Errors(), Errors{});
  EXPECT_EQ(Current("drive%20b%20settings", "drive"), "Enabled");
  EXPECT_EQ(Current("drive%20b%20settings", "drive%20bus%20id"), 10);
  EXPECT_EQ(Current("data%20streams", "stream%20vic%20to"), "10.0.0.2:6000");
}

TEST_F(RestConfigsTest, BatchNamesACategoryByItsOtherNameInAnyCase) {
  const HTTPReply reply = PostBatch(R"({"C64U Specific Settings": {"Mouse Sensitivity": 3},
                    "cartridge and rom settings": {"DMA Load Mimics ID:": "0x0A"}})",
                                    "Application/JSON");
  EXPECT_EQ(reply.status, 200) << reply;
  EXPECT_EQ(Current("u64%20specific%20settings", "mouse%20sensitivity"), 3);
  EXPECT_EQ(Current("c64*", "dma%20load%20mimics%20id%3A"), 10);
  // Only a batch knows the other names.
  EXPECT_EQ(Send("GET", "/v1/configs/C64U%20Specific%20Settings").JSON(),
            json({{"errors", json::array()}}));
  EXPECT_EQ(Send("PUT", "/v1/configs/C64U*/Mouse%20Sensitivity?value=4").status, 404);
}

TEST_F(RestConfigsTest, LoadAndResetListEveryCategoryTheyMatch) {
  for (const auto& [command, key] :
       {std::pair{"load_from_flash", "loaded"}, std::pair{"reset_to_default", "reset"}}) {
    SCOPED_TRACE(command);
    const HTTPReply reply = Send("PUT", std::string("/v1/configs/drive*:") + command);
    ASSERT_EQ(reply.status, 200) << reply;
    EXPECT_EQ(reply.JSON()[key], json({"Drive A Settings", "Drive B Settings"})) << reply;
  }
}

TEST_F(RestConfigsTest, ServesATableReadAtRunTime) {
  Result<std::shared_ptr<const SettingsTable>> table = ReadSettingsTable(
      R"({"categories": [{"name": "Lamp", "alt_name": "Light", "items": [
            {"name": "Colour", "type": "enum", "values": ["Red", "Green"], "min": 0, "max": 1,
             "default_index": 1},
            {"name": "Level", "type": "value", "min": 1, "max": 9, "default": 5, "format": "%d"},
            {"name": "Lock", "type": "password", "min": 0, "max": 8, "default": ""}]}]})");
  ASSERT_TRUE(table) << table.error();
  DeviceOptions options;
  options.settings_table = *table;
  Restart(options);
  EXPECT_EQ(Send("GET", "/v1/configs").JSON(),
            json({{"categories", {"Lamp"}}, {"errors", json::array()}}));
  EXPECT_EQ(Send("GET", "/v1/configs/lamp").JSON(),
            json({{"Lamp", {{"Colour", "Green"}, {"Level", 5}, {"Lock", ""}}},
                  {"errors", json::array()}}));
  EXPECT_EQ(PostBatch(R"({"light": {"colour": "red", "level": 9}})").status, 200);
  EXPECT_EQ(Current("lamp", "colour"), "Red");
  EXPECT_EQ(Current("lamp", "level"), 9);
  // Its password item guards the service as the network password does.
  ASSERT_EQ(Send("PUT", "/v1/configs/lamp/lock?value=s3cret").status, 200);
  EXPECT_EQ(Send("GET", "/v1/version").status, 403);
}

TEST_F(RestConfigsTest, TrackTwistCameWithFirmware315) {
  const std::string drive_b = "/v1/configs/drive%20b%20settings";
  EXPECT_EQ(Send("GET", drive_b).JSON()["Drive B Settings"]["Track Twist"], 27);
  DeviceOptions older;
  older.firmware.version = FirmwareVersion::k3_14;
  Restart(older);
  for (const char* letter : {"A", "B"}) {
    SCOPED_TRACE(letter);
    const std::string category = fmt::format("Drive {} Settings", letter);
    const json items = Send("GET", fmt::format("/v1/configs/drive%20{}*", letter)).JSON()[category];
    EXPECT_FALSE(items.contains("Track Twist")) << items;
    EXPECT_TRUE(items.contains("D64 Geos Copy Protection")) << items;
  }
  const HTTPReply set = Send("PUT", drive_b + "/track%20twist?value=3");
  EXPECT_EQ(set.status, 404) << set;
}

TEST_F(RestConfigsTest, FlashKeepsSavedValuesAcrossARestart) {
  ASSERT_EQ(
      Send("PUT", "/v1/configs/tape%20settings/tape%20playback%20rate?value=1.02%20mhz%20(ntsc)")
          .status,
      200);
  ASSERT_EQ(Send("PUT", "/v1/configs/audio%20mixer/vol%20master?value=OFF").status, 200);
  HTTPReply saved = Send("PUT", "/v1/configs:save_to_flash");
  ASSERT_EQ(saved.status, 200) << saved;
  EXPECT_EQ(saved.JSON()["written"], json({"Audio Mixer", "Tape Settings"}));
  EXPECT_EQ(Send("PUT", "/v1/configs:save_to_flash").JSON()["written"], json::array());

  Restart(DeviceOptions());
  EXPECT_EQ(Current("tape%20settings", "tape%20playback%20rate"), "1.02 MHz (NTSC)");

  // Changes since the save go with a load; a reset brings the factory values.
  ASSERT_EQ(Send("PUT", "/v1/configs/audio%20mixer/vol%20master?value=%2B6%20dB").status, 200);
  const HTTPReply loaded = Send("PUT", "/v1/configs/audio*:load_from_flash");
  EXPECT_EQ(loaded.JSON()["loaded"], json({"Audio Mixer"})) << loaded;
  EXPECT_EQ(Current("audio%20mixer", "vol%20master"), "OFF");
  const HTTPReply reset = Send("PUT", "/v1/configs/tape*:reset_to_default");
  EXPECT_EQ(reset.JSON()["reset"], json({"Tape Settings"})) << reset;
  EXPECT_EQ(Current("tape%20settings", "tape%20playback%20rate"), "0.98 MHz (PAL)");
  EXPECT_EQ(Send("PUT", "/v1/configs:load_from_flash").JSON(), json({{"errors", json::array()}}));
  EXPECT_EQ(Current("tape%20settings", "tape%20playback%20rate"), "1.02 MHz (NTSC)");

  const HTTPReply deep = Send("PUT", "/v1/configs/a/b:save_to_flash");
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(deep.Errors(), Errors{"Path depth exceeds 1."});
}

TEST_F(RestConfigsTest, DamagedFlashFileLeavesFactoryValues) {
  PutFile("/Flash/config/settings.json", "{ not json");
  Restart(DeviceOptions());
  EXPECT_EQ(Current("tape%20settings", "tape%20playback%20rate"), "0.98 MHz (PAL)");
}

}  // namespace
}  // namespace kelvo::sim::testing
