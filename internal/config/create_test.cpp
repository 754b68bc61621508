#include <gtest/gtest.h>

#include "internal/config/config.h"
#include "internal/config/settings_fixture_for_test.h"

namespace kelvo::config {
namespace {

using platform::testing::kHomeVariable;
using platform::testing::ModeOf;
using platform::testing::ReadText;
using platform::testing::ScopedUmask;
using platform::testing::ShownMode;

class CreateTest : public SettingsTest {};

TEST_F(CreateTest, ConfigPathIsInTheHomeFolder) {
  EXPECT_EQ(GetConfigPath(), HomeConfigFile());
  Set(kHomeVariable, home() + "/");
  EXPECT_EQ(GetConfigPath(), HomeConfigFile());
  Set(kHomeVariable, "");
  EXPECT_EQ(GetConfigPath(), "");
}

TEST_F(CreateTest, WritesTheDefaultFile) {
  ScopedUmask umask(0);  // shows the modes asked for, not what a umask leaves of them
  Status created = CreateDefaultConfig();
  ASSERT_TRUE(created) << created.error();
  const std::string path = GetConfigPath();
  EXPECT_EQ(ReadText(path),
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
  EXPECT_EQ(ModeOf(path), ShownMode(0600));
  EXPECT_EQ(ModeOf(platform::JoinPath({home(), ".config"})), ShownMode(0755, true));
  EXPECT_EQ(ModeOf(HomeConfigDir()), ShownMode(0755, true));

  Result<Config> loaded = Load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->Host, "localhost");
  EXPECT_EQ(loaded->Port, 80);
  EXPECT_TRUE(loaded->Warnings.empty());
}

TEST_F(CreateTest, NeverOverwrites) {
  ASSERT_TRUE(CreateDefaultConfig());
  const std::string path = GetConfigPath();
  WriteHomeConfig("config.toml", "host = \"mine\"\n");

  Status again = CreateDefaultConfig();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "config file already exists at: " + path +
                               " (to start afresh, remove or rename it, then run config init "
                               "again)");
  EXPECT_EQ(ReadText(path), "host = \"mine\"\n");
}

TEST_F(CreateTest, AnythingOfThatNameCountsAsExisting) {
  std::filesystem::create_directories(platform::ToFsPath(HomeConfigFile()));
  EXPECT_EQ(CreateDefaultConfig().error(),
            "config file already exists at: " + GetConfigPath() +
                " (to start afresh, remove or rename it, then run config init again)");
}

TEST_F(CreateTest, Failures) {
  Set(kHomeVariable, std::nullopt);
  EXPECT_EQ(CreateDefaultConfig().error(), "failed to get home directory: " + NoHomeError());

  Set(kHomeVariable, work());
  WriteWorkConfig(".config", "a file where the folder should be");
  const std::string error = CreateDefaultConfig().error();
  const std::string start =
      "failed to create config directory: mkdir " + platform::JoinPath({work(), ".config"}) + ": ";
  ASSERT_EQ(error.substr(0, start.size()), start);
  // The system's own words for the reason.
  if (platform::kNativePathRules == platform::PathRules::kPosix) {
    EXPECT_EQ(error.substr(start.size()), "Not a directory");
  }
}

}  // namespace
}  // namespace kelvo::config
