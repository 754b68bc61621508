/*
 * Tests how Load resolves the settings other than devices: the ranking of flags, environment
 * variables, the file and defaults; the conversion of variable strings and TOML values; where Load
 * looks for the file; password checks; unknown-key warnings; and Config::Origins. Each test writes
 * files and sets variables through the SettingsTest fixture. It then calls Load through MustLoad
 * or LoadError, which expect success or failure and hand back the Config or the message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/config/settings_fixture_for_test.h"

namespace kelvo::config {
namespace {

class LoadTest : public SettingsTest {
 protected:
  // EXPECT rather than ASSERT lets the test go on. A failed load gives a default Config, so the
  // checks after it fail instead of reading an error as a value.
  Config MustLoad(const FlagOverrides& flags = {}) {
    Result<Config> config = Load(flags);
    EXPECT_TRUE(config) << config.error();
    return config.value_or(Config{});
  }
  std::string LoadError(const FlagOverrides& flags = {}) {
    Result<Config> config = Load(flags);
    // gtest builds the streamed message only when the expectation fails, which is when config
    // holds a value, so config->Host reads a loaded Config.
    EXPECT_FALSE(config) << "loaded host " << config->Host;
    return config ? "" : config.error();
  }
};

TEST_F(LoadTest, DefaultsWithoutFileOrVariables) {
  const Config config = MustLoad();
  EXPECT_EQ(config.Host, "localhost");
  EXPECT_EQ(config.Port, 80);
  EXPECT_FALSE(config.Verbose);
  EXPECT_FALSE(config.JSON);
  EXPECT_EQ(config.Password, "");
}

// Without flags, port and json come from the variables, while verbose and host come from the file.
// Then every flag given wins, even false and a host equal to the default.
TEST_F(LoadTest, FlagBeatsEnvironmentBeatsFileBeatsDefault) {
  WriteHomeConfig("config.toml", "host = \"file-host\"\nport = 80\nverbose = true\n");
  Set("KELVO_PORT", "8080");
  Set("KELVO_JSON", "true");
  Config config = MustLoad();
  EXPECT_EQ(config.Host, "file-host");
  EXPECT_EQ(config.Port, 8080);
  EXPECT_TRUE(config.Verbose);
  EXPECT_TRUE(config.JSON);

  FlagOverrides flags;
  flags.Port = 81;
  flags.Verbose = false;
  flags.JSON = false;
  flags.Host = "localhost";  // a given flag wins even when it equals the default
  config = MustLoad(flags);
  EXPECT_EQ(config.Host, "localhost");
  EXPECT_EQ(config.Port, 81);
  EXPECT_FALSE(config.Verbose);
  EXPECT_FALSE(config.JSON);
}

// Lookup skips a variable that is set but empty and falls through to the file.
TEST_F(LoadTest, EmptyVariableCountsAsUnset) {
  WriteHomeConfig("config.toml", "port = 8081\nhost = \"c64\"\n");
  Set("KELVO_PORT", "");
  Set("KELVO_HOST", "");
  const Config config = MustLoad();
  EXPECT_EQ(config.Port, 8081);
  EXPECT_EQ(config.Host, "c64");
}

// 0x1F90 is read as hex: 1*4096 + 15*256 + 9*16 = 8080.
TEST_F(LoadTest, EnvironmentValuesAreConverted) {
  Set("KELVO_PORT", "0x1F90");
  Set("KELVO_VERBOSE", "1");
  Set("KELVO_JSON", "F");
  const Config config = MustLoad();
  EXPECT_EQ(config.Port, 8080);
  EXPECT_TRUE(config.Verbose);
  EXPECT_FALSE(config.JSON);
}

TEST_F(LoadTest, UnconvertibleValuesFailTheLoad) {
  struct Case {
    std::string variable;
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {"KELVO_PORT", "abc",
       "error unmarshaling config: cannot parse 'port' as int: \"abc\": invalid syntax (from "
       "KELVO_PORT)"},
      {"KELVO_PORT", "99999999999999999999",
       "error unmarshaling config: cannot parse 'port' as int: \"99999999999999999999\": value "
       "out of range (from KELVO_PORT)"},
      {"KELVO_VERBOSE", "yes",
       "error unmarshaling config: cannot parse 'verbose' as bool: \"yes\": invalid syntax (from "
       "KELVO_VERBOSE)"},
      {"KELVO_JSON", "on",
       "error unmarshaling config: cannot parse 'json' as bool: \"on\": invalid syntax (from "
       "KELVO_JSON)"},
  };
  for (const Case& c : cases) {
    Set(c.variable, c.value);
    EXPECT_EQ(LoadError(), c.error) << c.variable << "=" << c.value;
    // Unsetting the variable keeps each case from leaking into the next.
    Set(c.variable, std::nullopt);
  }
}

// Resolve takes a given flag without looking at lower layers, so KELVO_PORT is never converted.
TEST_F(LoadTest, FlagSparesABrokenVariable) {
  Set("KELVO_PORT", "abc");
  FlagOverrides flags;
  flags.Port = 6464;
  EXPECT_EQ(MustLoad(flags).Port, 6464);
}

// Keys match whatever their case, and values convert across TOML types: 64 to "64", "8080" to
// 8080, 2 to true. Unknown keys and the nested table's port leave the load untouched.
TEST_F(LoadTest, FileValuesOfEveryType) {
  WriteHomeConfig("config.toml",
                  "Host = 64\n"
                  "PORT = \"8080\"\n"
                  "verbose = 2\n"
                  "json = \"true\"\n"
                  "no-color = true\n"
                  "extra = [1, 2]\n"
                  "[table]\nport = 1\n");
  const Config config = MustLoad();
  EXPECT_EQ(config.Host, "64");
  EXPECT_EQ(config.Port, 8080);
  EXPECT_TRUE(config.Verbose);
  EXPECT_TRUE(config.JSON);
}

TEST_F(LoadTest, FilePortConversions) {
  struct Case {
    std::string line;
    Result<std::int64_t> port;
  };
  // Traces: 8080.9 truncates to 8080, true gives 1, an empty string gives 0, and "010" with its
  // leading zero is octal, 8.
  const Case cases[] = {
      {"port = 8080.9", 8080},
      {"port = true", 1},
      {"port = \"\"", 0},
      {"port = \"010\"", 8},
      {"port = 1e30",
       Fail("error unmarshaling config: cannot parse 'port' as int: "
            "1000000000000000000000000000000: value out of range (in FILE, line 2)")},
      {"port = [80]",
       Fail("error unmarshaling config: cannot parse 'port' as int: unsupported type array (in "
            "FILE, line 2)")},
  };
  // c is a copy, so its expected error can be rewritten with the real path of the file written
  // this round.
  for (Case c : cases) {
    // The line named is the value's, after a comment line.
    const std::string path = WriteHomeConfig("config.toml", "# settings\n" + c.line + "\n");
    if (!c.port) {
      std::string error = c.port.error();
      error.replace(error.find("FILE"), 4, path);
      c.port = Fail(error);
    }
    Result<Config> config = Load();
    if (c.port) {
      ASSERT_TRUE(config) << c.line << ": " << config.error();
      EXPECT_EQ(config->Port, *c.port) << c.line;
    } else {
      ASSERT_FALSE(config) << c.line;
      EXPECT_EQ(config.error(), c.port.error()) << c.line;
    }
  }
}

// A file in the home folder wins over the working directory's file, even under another name.
TEST_F(LoadTest, WorkingDirectoryIsSearchedSecond) {
  WriteWorkConfig("config.toml", "host = \"from-work\"\n");
  EXPECT_EQ(MustLoad().Host, "from-work");

  WriteHomeConfig("config.ini", "host = \"from-home\"\n");
  EXPECT_EQ(MustLoad().Host, "from-home");
}

// With the home variable unset, the working directory is still searched, and a file named config
// with no extension is found.
TEST_F(LoadTest, WorkingDirectoryIsSearchedWithoutHome) {
  Set(platform::testing::kHomeVariable, std::nullopt);
  WriteWorkConfig("config", "port = 6510\n");
  EXPECT_EQ(MustLoad().Port, 6510);
}

TEST_F(LoadTest, AnyExtensionIsReadAsToml) {
  WriteWorkConfig("config.json", "port = 1541\n");
  WriteWorkConfig("config.toml", "port = 1571\n");
  EXPECT_EQ(MustLoad().Port, 1541) << "config.json comes before config.toml";

  // The JSON text fails TOML parsing, and the error names the file and the parser's message.
  const std::string path = WriteWorkConfig("config.json", "{\"port\": 1541}\n");
  const std::string error = LoadError();
  EXPECT_EQ(error.rfind("error reading config file: " + path + ": While parsing config: ", 0), 0u)
      << error;
}

// LoadFrom returns the file's error before choosing a device or resolving any value, so no flag or
// variable can mask it.
TEST_F(LoadTest, ParseErrorBeatsEveryOtherLayer) {
  WriteHomeConfig("config.toml", "host = \n");
  Set("KELVO_HOST", "c64");
  FlagOverrides flags;
  flags.Host = "c64";
  EXPECT_NE(LoadError(flags), "");
}

// A folder with the file's name is passed over, and the search goes on to the working directory.
TEST_F(LoadTest, FolderNamedLikeTheFileIsSkipped) {
  std::filesystem::create_directories(HomeConfigDir() + "/config.toml");
  WriteWorkConfig("config.toml", "port = 1581\n");
  EXPECT_EQ(MustLoad().Port, 1581);
}

TEST_F(LoadTest, PasswordFromFileAndEnvironment) {
  WriteHomeConfig("config.toml", "PASSWORD = \"from-file\"\n");
  EXPECT_EQ(MustLoad().Password, "from-file");
  Set("KELVO_PASSWORD", "from-env");
  EXPECT_EQ(MustLoad().Password, "from-env");
}

TEST_F(LoadTest, FTPPortFromFileAndEnvironment) {
  EXPECT_EQ(MustLoad().FTPPort, 21);
  WriteHomeConfig("config.toml", "FTP_Port = 2121\nport = 8080\n");
  EXPECT_EQ(MustLoad().FTPPort, 2121);
  Set("KELVO_FTP_PORT", "");  // set but empty counts as unset
  EXPECT_EQ(MustLoad().FTPPort, 2121);
  // 0x850 is 8*256 + 5*16 = 2128.
  Set("KELVO_FTP_PORT", "0x850");
  FlagOverrides flags;
  flags.Port = 81;  // --port is the HTTP port only
  const Config config = MustLoad(flags);
  EXPECT_EQ(config.FTPPort, 2128);
  EXPECT_EQ(config.Port, 81);
  Set("KELVO_FTP_PORT", "70000");
  EXPECT_EQ(LoadError(),
            "error unmarshaling config: cannot parse 'ftp_port' as port: 70000: value out of range "
            "(from KELVO_FTP_PORT)");
  // Text that is not a number fails as int before any port range check.
  Set("KELVO_FTP_PORT", "ftp");
  EXPECT_EQ(LoadError(),
            "error unmarshaling config: cannot parse 'ftp_port' as int: \"ftp\": invalid syntax "
            "(from KELVO_FTP_PORT)");
}

// Messages name the type or the offending byte and where the value came from, never the value
// itself; \x0a is the newline.
TEST_F(LoadTest, ErrorsNeverShowThePassword) {
  const std::string path = WriteHomeConfig("config.toml", "password = [\"s3cret\"]\n");
  EXPECT_EQ(LoadError(),
            "error unmarshaling config: cannot parse 'password' as string: unsupported type array "
            "(in " +
                path + ", line 1)");
  Set("KELVO_PASSWORD", "s3cret\n");
  EXPECT_EQ(LoadError(),
            "error unmarshaling config: invalid password (from KELVO_PASSWORD): it holds the "
            "control character \\x0a; a password may hold printable characters only");
}

// Every byte below 0x20 and DEL would reach a header line; other bytes are the device's to judge.
TEST_F(LoadTest, PasswordControlCharacters) {
  for (int c = 0; c < 0x100; ++c) {
    if (c == 0) continue;  // an environment value cannot hold it
    // Bytes 0x80 to 0xFF may make a negative char, but Load compares as unsigned char, so they
    // pass.
    Set("KELVO_PASSWORD", std::string("pw") + static_cast<char>(c));
    Result<Config> config = Load();
    EXPECT_EQ(static_cast<bool>(config), c >= 0x20 && c != 0x7F) << c;
  }
}

// Warnings follow key order, not line order. zzzz is four edits from every four-letter key and
// contains none of them, so the strict < keeps host, the first known key.
TEST_F(LoadTest, UnknownKeysAreWarningsNamingTheNearestKey) {
  const std::string path =
      WriteHomeConfig("config.toml", "hots = \"c64\"\nport = 81\nftpport = 2121\nzzzz = 1\n");
  const Config config = MustLoad();
  EXPECT_EQ(config.Port, 81);
  EXPECT_EQ(
      config.Warnings,
      (std::vector<std::string>{
          "unknown key 'ftpport' in " + path + ", line 3 is ignored; did you mean 'ftp_port'?",
          "unknown key 'hots' in " + path + ", line 1 is ignored; did you mean 'host'?",
          "unknown key 'zzzz' in " + path + ", line 4 is ignored; did you mean 'host'?"}));
}

// Only keys that some layer gave appear: json and password have none, and with no device chosen
// there is no device entry.
TEST_F(LoadTest, OriginsNameTheLayerOfEachSetting) {
  const std::string path = WriteHomeConfig("config.toml", "host = \"c64\"\nport = 81\n");
  Set("KELVO_PORT", "82");
  Set("KELVO_FTP_PORT", "2121");
  FlagOverrides flags;
  flags.Verbose = true;
  const Config config = MustLoad(flags);
  EXPECT_EQ(config.Origins, (std::map<std::string, std::string>{{"host", path},
                                                                {"port", "KELVO_PORT"},
                                                                {"ftp_port", "KELVO_FTP_PORT"},
                                                                {"verbose", "--verbose"}}));
}

}  // namespace
}  // namespace kelvo::config
