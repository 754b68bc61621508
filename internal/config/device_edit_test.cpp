#include "internal/config/device_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "internal/config/config.h"
#include "internal/config/settings_fixture_for_test.h"
#include "internal/platform/file_io.h"

namespace kelvo::config {
namespace {

// A file as a person writes it: comments everywhere, keys in their own order.
constexpr char kHandWritten[] =
    "# my C64 setup\n"
    "verbose = true   # noisy on purpose\n"
    "default_device = \"lab\"\n"
    "\n"
    "[devices.lab]  # the one on the desk\n"
    "password = \"s3cret\"\n"
    "host = \"192.168.1.50\"  # DHCP keeps moving it\n"
    "port = 80\n"
    "\n"
    "# the cartridge in the other machine\n"
    "[devices.attic]\n"
    "ftp_port = 2121\n";

struct EditCase {
  const char* name;
  std::string before;
  std::string device;
  std::string after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class SetDeviceHostTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(SetDeviceHostTest, ChangesOnlyTheDevicesHost) {
  const EditCase& c = GetParam();
  Result<std::string> edited =
      SetDeviceHost(c.before, c.device, "192.168.1.64", "Ultimate 64-II 3.15, id 8D1F02");
  ASSERT_TRUE(edited.has_value()) << edited.error();
  EXPECT_EQ(*edited, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetDeviceHostTest,
    ::testing::Values(EditCase{"ReplacesTheValueKeepingItsComment", kHandWritten, "lab",
                               "# my C64 setup\n"
                               "verbose = true   # noisy on purpose\n"
                               "default_device = \"lab\"\n"
                               "\n"
                               "[devices.lab]  # the one on the desk\n"
                               "password = \"s3cret\"\n"
                               "host = \"192.168.1.64\"  # DHCP keeps moving it\n"
                               "port = 80\n"
                               "\n"
                               "# the cartridge in the other machine\n"
                               "[devices.attic]\n"
                               "ftp_port = 2121\n"},
                      EditCase{"AddsAHostLineBelowTheHeader", kHandWritten, "attic",
                               "# my C64 setup\n"
                               "verbose = true   # noisy on purpose\n"
                               "default_device = \"lab\"\n"
                               "\n"
                               "[devices.lab]  # the one on the desk\n"
                               "password = \"s3cret\"\n"
                               "host = \"192.168.1.50\"  # DHCP keeps moving it\n"
                               "port = 80\n"
                               "\n"
                               "# the cartridge in the other machine\n"
                               "[devices.attic]\n"
                               "host = \"192.168.1.64\"\n"
                               "ftp_port = 2121\n"},
                      EditCase{"AppendsANewTable", kHandWritten, "office",
                               std::string(kHandWritten) + "\n"
                                                           "[devices.office]\n"
                                                           "# Ultimate 64-II 3.15, id 8D1F02\n"
                                                           "host = \"192.168.1.64\"\n"},
                      EditCase{"AppendsToAFileWithoutLastLineEnd", "port = 80", "lab",
                               "port = 80\n"
                               "\n"
                               "[devices.lab]\n"
                               "# Ultimate 64-II 3.15, id 8D1F02\n"
                               "host = \"192.168.1.64\"\n"},
                      EditCase{"StartsAnEmptyFile", "", "lab",
                               "[devices.lab]\n"
                               "# Ultimate 64-II 3.15, id 8D1F02\n"
                               "host = \"192.168.1.64\"\n"},
                      EditCase{"ReplacesAMultiLineString",
                               "[devices.lab]\nhost = \"\"\"\nold\"\"\" # x\n", "lab",
                               "[devices.lab]\nhost = \"192.168.1.64\" # x\n"},
                      EditCase{"ReplacesALiteralStringUnderAQuotedKey",
                               "[devices.lab]\nname = \"Büro\"\n\"host\" = 'C:\\old'\n", "lab",
                               "[devices.lab]\nname = \"Büro\"\n\"host\" = \"192.168.1.64\"\n"},
                      EditCase{"ReplacesTheLastOfKeysThatDifferInCase",
                               "[devices.lab]\nHOST = \"a\"\nhost = \"b\"\n", "lab",
                               "[devices.lab]\nHOST = \"a\"\nhost = \"192.168.1.64\"\n"},
                      EditCase{"HeaderOnTheLastLine", "[devices.lab]", "lab",
                               "[devices.lab]\nhost = \"192.168.1.64\"\n"},
                      EditCase{"DottedKeysWithAHost", "devices.lab.host = \"old\" # keep\n", "lab",
                               "devices.lab.host = \"192.168.1.64\" # keep\n"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

struct RefusalCase {
  const char* name;
  std::string before;
  std::string device;
  std::string error_part;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SetDeviceHostRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SetDeviceHostRefusalTest, LeavesFormsItCannotEditToTheUser) {
  const RefusalCase& c = GetParam();
  Result<std::string> edited = SetDeviceHost(c.before, c.device, "10.0.0.2", "");
  ASSERT_FALSE(edited.has_value()) << *edited;
  EXPECT_NE(edited.error().find(c.error_part), std::string::npos) << edited.error();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetDeviceHostRefusalTest,
    ::testing::Values(
        RefusalCase{"InlineTable", "devices = { lab = { host = \"a\" } }\n", "lab",
                    "edit its [devices.lab] table by hand"},
        RefusalCase{"InlineDevicesGainingATable", "devices = { lab = { host = \"a\" } }\n", "new",
                    "by hand"},
        RefusalCase{"DottedKeysWithoutHost", "devices.lab.port = 80\n", "lab", "by hand"},
        RefusalCase{"HostAnArray", "[devices.lab]\nhost = [7]\n", "lab",
                    "its host is no single value kelvo can place"},
        RefusalCase{"BrokenFile", "host = \n", "lab", "While parsing config: "},
        RefusalCase{"NameNeedsQuotes", "", "my c64", "invalid device name \"my c64\""},
        RefusalCase{"EmptyName", "", "", "invalid device name"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

class SaveDeviceTest : public SettingsTest {};

TEST_F(SaveDeviceTest, WritesTheFileThatIsReadAndLoadsBack) {
  const std::string path = WriteWorkConfig("config.toml", kHandWritten);
  Result<std::string> saved = SaveDevice("lab", "10.1.2.3", std::nullopt, "");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, path);
  Result<Config> config = Load();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Host, "10.1.2.3");
  EXPECT_EQ(config->Password, "s3cret");
}

TEST_F(SaveDeviceTest, WithoutAFileStartsTheDefaultOne) {
  Result<std::string> saved = SaveDevice("lab", "10.1.2.3", std::nullopt, "C64 Ultimate");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, HomeConfigFile());
  EXPECT_EQ(platform::ReadFile(HomeConfigFile()).value_or(""),
            std::string(kDefaultConfigContent) +
                "\n[devices.lab]\n# C64 Ultimate\nhost = \"10.1.2.3\"\n");
}

TEST_F(SaveDeviceTest, ARefusalLeavesTheFileAlone) {
  const std::string text = "devices = { lab = { host = \"a\" } }\n";
  const std::string path = WriteHomeConfig("config.toml", text);
  Result<std::string> saved = SaveDevice("lab", "10.1.2.3", 8080, "");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().rfind(path + ": cannot update device \"lab\" in place", 0), 0u)
      << saved.error();
  EXPECT_EQ(platform::ReadFile(path).value_or(""), text);
}

// The port goes in when it is not 80, or when the file would give the device another.
TEST_F(SaveDeviceTest, StoresThePortWhereItMatters) {
  struct Case {
    const char* name;
    std::string before;
    std::optional<std::int64_t> port;
    std::string after;
  };
  const Case cases[] = {
      {"other port", "", 6464, "[devices.lab]\nport = 6464\nhost = \"10.1.2.3\"\n"},
      {"port 80", "", 80, "[devices.lab]\nhost = \"10.1.2.3\"\n"},
      {"no port known keeps the table's", "[devices.lab]\nport = 6464\n", std::nullopt,
       "[devices.lab]\nhost = \"10.1.2.3\"\nport = 6464\n"},
      {"port 80 over the table's", "[devices.lab]\nport = 6464\n", 80,
       "[devices.lab]\nhost = \"10.1.2.3\"\nport = 80\n"},
      {"port 80 under another top-level port", "port = 6464\n", 80,
       "port = 6464\n\n[devices.lab]\nport = 80\nhost = \"10.1.2.3\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteHomeConfig("config.toml", c.before);
    Result<std::string> saved = SaveDevice("lab", "10.1.2.3", c.port, "");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(platform::ReadFile(path).value_or(""), c.after);
  }
}

}  // namespace
}  // namespace kelvo::config
