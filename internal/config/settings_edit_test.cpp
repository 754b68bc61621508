/*
 * Exercises the setting commands: key parsing with suggestions, value conversion per key, and
 * edits to a real home configuration file. Those edits must load back, keep the file's comments
 * and mode, and leave it byte for byte unchanged when refused. The file tests write the home
 * config through the SettingsTest fixture. Each table row gives only part of the expected error,
 * so a row matches as long as its error contains that part.
 */
#include "internal/config/settings_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/config/config.h"
#include "internal/config/settings_fixture_for_test.h"
#include "internal/platform/file_io.h"
#include "internal/platform/path_rules.h"

namespace kelvo::config {
namespace {

TEST(ParseSettingKeyTest, TakesTheFilesKeysAndSuggestsTheNearestForOthers) {
  struct Case {
    std::string key;
    bool whole_device;
    std::string device;
    std::string name;   // the key parsed; "" when it fails
    std::string error;  // a part of the error
  };
  // Device names keep their case while keys are lowered. "devices.lab.verbose" fails because
  // verbose is a top-level key, and "devices.lab" fails without whole_device.
  const Case cases[] = {
      {"port", false, "", "port", ""},
      {"Default_Device", false, "", "default_device", ""},
      {"devices.Lab-1.HOST", false, "Lab-1", "host", ""},
      {"devices.lab", true, "lab", "", ""},
      {"device", false, "", "", "unknown key 'device'; did you mean 'default_device'?"},
      {"hots", false, "", "", "did you mean 'host'?"},
      {"ftp", false, "", "", "did you mean 'ftp_port'?"},
      {"devices.lab.hots", false, "", "", "did you mean 'devices.lab.host'?"},
      {"devices.lab.verbose", false, "", "", "A device takes host, port, ftp_port and password"},
      {"devices.lab", false, "", "", "'devices.lab' is a device, not a key"},
      {"devices.my c64.host", false, "", "", "invalid device name \"my c64\""},
      {"devices..host", false, "", "", "invalid device name \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Result<KeyPath> path = ParseSettingKey(c.key, c.whole_device);
    if (!c.error.empty()) {
      ASSERT_FALSE(path.has_value());
      EXPECT_NE(path.error().find(c.error), std::string::npos) << path.error();
      continue;
    }
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(path->device, c.device);
    EXPECT_EQ(path->key, c.name);
  }
}

TEST(ParseSettingValueTest, ConvertsAsTheLoaderDoes) {
  struct Case {
    KeyPath path;
    std::string text;
    FileValue value;
    std::string error;  // a part of the error; "" for none
  };
  // Values are compared with their FileValue type, so "2121" must come back as int64 and "T" as a
  // bool. A 70000 ftp_port fails with the full key name in the message.
  const Case cases[] = {
      {{"", "port"}, "0x1F90", std::int64_t{8080}, ""},
      {{"lab", "ftp_port"}, "2121", std::int64_t{2121}, ""},
      {{"lab", "ftp_port"}, "70000", {}, "(for devices.lab.ftp_port)"},
      {{"", "port"}, "eighty", {}, "invalid syntax (for port)"},
      {{"", "verbose"}, "T", true, ""},
      {{"", "json"}, "maybe", {}, "(for json)"},
      {{"", "host"}, "192.168.1.64", std::string("192.168.1.64"), ""},
      {{"lab", "password"}, "a\nb", {}, "control character \\x0a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.Name() + " " + c.text);
    Result<FileValue> value = ParseSettingValue(c.path, c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(value.has_value());
      EXPECT_NE(value.error().find(c.error), std::string::npos) << value.error();
      continue;
    }
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, c.value);
  }
}

class SettingsEditTest : public SettingsTest {};

TEST_F(SettingsEditTest, ChangesLoadBackAndKeepTheFilePrivate) {
  const std::string path = WriteHomeConfig("config.toml", "# mine\nport = 80\n");
  // The file is made owner-only first, so the later mode check shows that the rewrite kept the
  // mode.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
  // desk is not in the file yet. Setting its keys creates a device that the later Load can select
  // once UseDevice names it.
  ASSERT_TRUE(SetSetting({"desk", "host"}, std::string("10.0.0.64")));
  ASSERT_TRUE(SetSetting({"desk", "password"}, std::string("pw")));
  ASSERT_TRUE(UseDevice("desk"));
  Result<Config> config = Load();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Device, "desk");
  EXPECT_EQ(config->Host, "10.0.0.64");
  EXPECT_EQ(config->Password, "pw");
  // rfind at position 0 checks that the file still starts with its comment and original line.
  EXPECT_EQ(platform::ReadFile(path).value_or("").rfind("# mine\nport = 80\n", 0), 0u);
  // The mode check runs everywhere except under Windows path rules.
  if (platform::kNativePathRules != platform::PathRules::kWindows) {
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  ASSERT_TRUE(UnsetSetting({"", "default_device"}));
  // The default is removed first. Removing desk while default_device still names it would fail the
  // load check, as the next test shows.
  ASSERT_TRUE(UnsetSetting({"desk", ""}));
  // After both removals only the original text remains, followed by one blank line.
  EXPECT_EQ(platform::ReadFile(path).value_or(""), "# mine\nport = 80\n\n");
}

TEST_F(SettingsEditTest, AChangeTheLoaderWouldRefuseLeavesTheFileAlone) {
  const std::string text = "default_device = \"desk\"\n[devices.desk]\nhost = \"a\"\n";
  const std::string path = WriteHomeConfig("config.toml", text);
  struct Case {
    const char* name;
    Result<std::string> result;
    std::string error;
  };
  // Each call runs while the array is built, before the loop. Since all of them fail, the file
  // must still equal the original text when every case is checked.
  const Case cases[] = {
      {"unknown device", UseDevice("attic"),
       "the file would not load after the change: unknown device \"attic\" (in " + path +
           ", line 1): " + path + " names desk"},
      {"the default device removed", UnsetSetting({"desk", ""}), "unknown device \"desk\""},
      {"a device name that needs quotes", UseDevice("my c64"), "invalid device name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_NE(c.result.error().find(c.error), std::string::npos) << c.result.error();
    EXPECT_EQ(platform::ReadFile(path).value_or(""), text);
  }
}

TEST_F(SettingsEditTest, UnsetWithoutAFileMakesNone) {
  Result<std::string> removed = UnsetSetting({"", "port"});
  ASSERT_FALSE(removed.has_value());
  // Unset passes create=false, so with no file it fails with this exact message and no home config
  // is made.
  EXPECT_EQ(removed.error(), "there is no configuration file (kelvo config init makes one)");
  EXPECT_FALSE(std::filesystem::exists(HomeConfigFile()));
}

}  // namespace
}  // namespace kelvo::config
