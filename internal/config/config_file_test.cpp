#include "internal/config/config_file.h"

#include <gtest/gtest.h>

#include "internal/platform/scratch_for_test.h"

namespace kelvo::config {
namespace {

FileValues Parse(std::string_view text) {
  Result<FileValues> values = ParseConfigText(text, "config.toml");
  EXPECT_TRUE(values) << values.error();
  return values.value_or(FileValues{});
}

TEST(ConfigFileTest, KeepsTopLevelScalarsByLowerCaseKey) {
  const FileValues values = Parse(
      "HOST = \"c64\"\n"
      "Port = 8080\n"
      "verbose = true\n"
      "json = 1.5\n"
      "Other_Key = \"kept\"\n"
      "list = [1, 2]\n"
      "when = 1979-05-27\n");
  EXPECT_EQ(values.at("host"), RawValue(std::string("c64")));
  EXPECT_EQ(values.at("port"), RawValue(std::int64_t{8080}));
  EXPECT_EQ(values.at("verbose"), RawValue(true));
  EXPECT_EQ(values.at("json"), RawValue(1.5));
  EXPECT_EQ(values.at("other_key"), RawValue(std::string("kept")));
  EXPECT_EQ(std::get<Unconvertible>(values.at("list")).type, "array");
  EXPECT_EQ(std::get<Unconvertible>(values.at("when")).type, "date");
}

TEST(ConfigFileTest, TablesSetNothing) {
  const FileValues values = Parse(
      "device.port = 1\n"
      "[server]\n"
      "host = \"inner\"\n"
      "[port]\n"
      "value = 2\n");
  EXPECT_TRUE(values.empty()) << values.size() << " values";
}

TEST(ConfigFileTest, LastWrittenSpellingWins) {
  // Byte order would put "HOST" first and "host" last; the file's order must decide.
  EXPECT_EQ(Parse("host = \"first\"\nHOST = \"second\"\n").at("host"),
            RawValue(std::string("second")));
  EXPECT_EQ(Parse("HOST = \"first\"\nhost = \"second\"\n").at("host"),
            RawValue(std::string("second")));
}

TEST(ConfigFileTest, ParseErrorsSayWhere) {
  Result<FileValues> values = ParseConfigText("host = \"a\"\nport = \n", "config.toml");
  ASSERT_FALSE(values);
  EXPECT_EQ(values.error().rfind("While parsing config: ", 0), 0u) << values.error();
  EXPECT_NE(values.error().find("(line 2, column"), std::string::npos) << values.error();

  // Not TOML at all, as a config.json would be.
  EXPECT_FALSE(ParseConfigText("{\"host\": \"c64\"}\n", "config.json"));
  // TOML forbids defining a key twice.
  EXPECT_FALSE(ParseConfigText("port = 1\nport = 2\n", "config.toml"));
}

TEST(ConfigFileTest, ReadsFromDisk) {
  platform::testing::ScratchDir dir;
  const std::string path = dir.Write("config", "port = 81\n");
  Result<FileValues> values = ReadConfigFile(path);
  ASSERT_TRUE(values) << values.error();
  EXPECT_EQ(values->at("port"), RawValue(std::int64_t{81}));

  Result<FileValues> missing = ReadConfigFile(dir.Sub("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "open " + dir.Sub("missing") + ": No such file or directory");
}

}  // namespace
}  // namespace kelvo::config
