// Named devices: which one is in use, and how its values rank among the other layers.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/config/settings_fixture_for_test.h"

namespace kelvo::config {
namespace {

// The office table spells its key Host, and the cases expect office.local from it, so device keys
// match whatever their case. Lab sets no port, so a chosen lab still gets port 81 from the top
// level. Tests that prepend a default_device line must put it first: after a [devices.*] header it
// would belong to that table.
constexpr char kTwoDevices[] =
    "host = \"top-host\"\n"
    "port = 81\n"
    "\n"
    "[devices.lab]\n"
    "host = \"10.0.0.64\"\n"
    "ftp_port = 2121\n"
    "password = \"lab-secret\"\n"
    "\n"
    "[devices.office]\n"
    "Host = \"office.local\"\n"
    "port = 8064\n";

// One way of choosing settings and what it resolves to.
struct ChoiceCase {
  // What failure output and the generated test names show, through PrintTo and the name generator.
  const char* name;
  std::string default_device;  // the file's default_device line; "" for none
  // Unset means no --device; an empty string is --device "", which asks for no device.
  std::optional<std::string> device_flag;
  std::optional<std::string> host_flag;
  // Variables set before loading; an empty value checks that Load treats it as unset.
  std::map<std::string, std::string> env;
  std::string device;
  std::string host;
  std::int64_t port;
  std::string host_origin;  // with "@" for the file's path
};

// gtest prints a parameter with PrintTo when one exists; printing only the name keeps failure
// messages short instead of dumping the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class DeviceChoiceTest : public SettingsTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Lookup places a device chosen by --device above the environment variables. One chosen by
// KELVO_DEVICE or default_device sits below them but above the file's top-level keys. A flag given
// for the setting itself stays on top.
TEST_P(DeviceChoiceTest, RanksTheDeviceJustBelowTheLayerThatChoseIt) {
  const ChoiceCase& c = GetParam();
  // The returned path is the file's real location, needed to expand @ in the expected origin.
  const std::string path = WriteHomeConfig("config.toml", c.default_device + kTwoDevices);
  for (const auto& [name, value] : c.env) Set(name, value);
  FlagOverrides flags;
  flags.Device = c.device_flag;
  flags.Host = c.host_flag;
  Result<Config> config = Load(flags);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Device, c.device);
  EXPECT_EQ(config->Host, c.host);
  EXPECT_EQ(config->Port, c.port);
  std::string origin = c.host_origin;
  // Only the first @ is replaced: "[devices.lab] in @" becomes "[devices.lab] in " followed by the
  // path.
  if (const std::size_t at = origin.find('@'); at != std::string::npos) origin.replace(at, 1, path);
  // Origins is a map, so operator[] gives "" for a host that no layer set; every case here expects
  // some origin.
  EXPECT_EQ(config->Origins["host"], origin);
}

// Traces: in DeviceFlagBeatsDefault, lab has no port, so 81 comes from the top level. In
// HostVariableBeatsDeviceVariable, KELVO_DEVICE picks lab but KELVO_HOST outranks its host, while
// the port still comes from the file. In DeviceFlagBeatsHostVariable, the flag-chosen lab outranks
// KELVO_HOST. An empty --device overrides default_device and leaves the top-level values. An empty
// KELVO_DEVICE is skipped, and default_device still picks office.
INSTANTIATE_TEST_SUITE_P(
    Layers, DeviceChoiceTest,
    ::testing::Values(ChoiceCase{"NoDevice", "", {}, {}, {}, "", "top-host", 81, "@"},
                      ChoiceCase{"DefaultDevice",
                                 "default_device = \"office\"\n",
                                 {},
                                 {},
                                 {},
                                 "office",
                                 "office.local",
                                 8064,
                                 "[devices.office] in @"},
                      ChoiceCase{"DeviceFlagBeatsDefault",
                                 "default_device = \"office\"\n",
                                 "lab",
                                 {},
                                 {},
                                 "lab",
                                 "10.0.0.64",
                                 81,
                                 "[devices.lab] in @"},
                      ChoiceCase{"EnvironmentBeatsDefault",
                                 "default_device = \"office\"\n",
                                 {},
                                 {},
                                 {{"KELVO_DEVICE", "lab"}},
                                 "lab",
                                 "10.0.0.64",
                                 81,
                                 "[devices.lab] in @"},
                      ChoiceCase{"DeviceFlagBeatsEnvironment",
                                 "",
                                 "office",
                                 {},
                                 {{"KELVO_DEVICE", "lab"}},
                                 "office",
                                 "office.local",
                                 8064,
                                 "[devices.office] in @"},
                      ChoiceCase{"HostFlagBeatsDeviceFlag",
                                 "",
                                 "office",
                                 "flag-host",
                                 {},
                                 "office",
                                 "flag-host",
                                 8064,
                                 "--host"},
                      ChoiceCase{"DeviceFlagBeatsHostVariable",
                                 "",
                                 "lab",
                                 {},
                                 {{"KELVO_HOST", "env-host"}},
                                 "lab",
                                 "10.0.0.64",
                                 81,
                                 "[devices.lab] in @"},
                      ChoiceCase{"HostVariableBeatsDeviceVariable",
                                 "",
                                 {},
                                 {},
                                 {{"KELVO_HOST", "env-host"}, {"KELVO_DEVICE", "lab"}},
                                 "lab",
                                 "env-host",
                                 81,
                                 "KELVO_HOST"},
                      ChoiceCase{"HostVariableBeatsDefaultDevice",
                                 "default_device = \"lab\"\n",
                                 {},
                                 {},
                                 {{"KELVO_HOST", "env-host"}},
                                 "lab",
                                 "env-host",
                                 81,
                                 "KELVO_HOST"},
                      ChoiceCase{"EmptyDeviceFlagMeansNone",
                                 "default_device = \"lab\"\n",
                                 "",
                                 {},
                                 {},
                                 "",
                                 "top-host",
                                 81,
                                 "@"},
                      ChoiceCase{"EmptyDeviceVariableIsUnset",
                                 "default_device = \"office\"\n",
                                 {},
                                 {},
                                 {{"KELVO_DEVICE", ""}},
                                 "office",
                                 "office.local",
                                 8064,
                                 "[devices.office] in @"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

class DevicesTest : public SettingsTest {};

TEST_F(DevicesTest, TheDeviceGivesPasswordAndFTPPortToo) {
  WriteHomeConfig("config.toml", kTwoDevices);
  Set("KELVO_PASSWORD", "env-secret");
  FlagOverrides flags;
  flags.Device = "lab";
  Result<Config> config = Load(flags);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Password, "lab-secret");
  EXPECT_EQ(config->FTPPort, 2121);
  EXPECT_EQ(config->Origins["device"], "--device");
}

TEST_F(DevicesTest, AnUnknownNameIsAnErrorListingTheNames) {
  const std::string path =
      WriteHomeConfig("config.toml", "default_device = \"attic\"\n" + std::string(kTwoDevices));
  Result<Config> config = Load();
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(),
            "unknown device \"attic\" (in " + path + ", line 1): " + path + " names lab, office");

  FlagOverrides flags;
  flags.Device = "Lab";  // names are matched exactly, as TOML keys are
  // The file is unchanged and still names attic, but the flag is looked at first, so the error
  // names --device instead.
  config = Load(flags);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(),
            "unknown device \"Lab\" (from --device): " + path + " names lab, office");
}

// With no file, both the device list and the path are empty, so the message says there is no file
// and how to add the table.
TEST_F(DevicesTest, AnUnknownNameWithoutDevicesSaysHowToAddOne) {
  Set("KELVO_DEVICE", "lab");
  Result<Config> config = Load();
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(),
            "unknown device \"lab\" (from KELVO_DEVICE): there is no configuration file; add a "
            "[devices.lab] table with host = \"...\" (kelvo discover --save lab writes one)");
}

TEST_F(DevicesTest, ABadValueInTheDeviceNamesItsLine) {
  const std::string path =
      WriteHomeConfig("config.toml", "[devices.lab]\nhost = \"h\"\nport = \"eighty\"\n");
  FlagOverrides flags;
  flags.Device = "lab";
  Result<Config> config = Load(flags);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().rfind("error unmarshaling config: ", 0), 0u) << config.error();
  EXPECT_NE(config.error().find("(in " + path + ", line 3)"), std::string::npos) << config.error();
}

// A scalar devices key and a devices table holding a string each fail at parsing, before any
// device is chosen, with a message naming the [devices. form.
TEST_F(DevicesTest, DevicesMustBeTables) {
  for (const char* text : {"devices = 3\n", "[devices]\nlab = \"10.0.0.64\"\n"}) {
    WriteHomeConfig("config.toml", text);
    Result<Config> config = Load();
    ASSERT_FALSE(config.has_value()) << text;
    EXPECT_NE(config.error().find("While parsing config: "), std::string::npos) << config.error();
    EXPECT_NE(config.error().find("[devices."), std::string::npos) << config.error();
  }
}

// Unknown keys inside a device table do not fail the load; the warning adds the table name, and
// hots is two edits from host.
TEST_F(DevicesTest, UnknownKeysOfADeviceAreWarnings) {
  const std::string path = WriteHomeConfig("config.toml", "[devices.lab]\nhots = \"h\"\n");
  Result<Config> config = Load();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->Warnings,
            std::vector<std::string>{"unknown key 'hots' of [devices.lab] in " + path +
                                     ", line 2 is ignored; did you mean 'host'?"});
}

// Without a file the list is empty; with one, the names follow name order, not the order of the
// tables in the file.
TEST_F(DevicesTest, NamesAreListedSorted) {
  EXPECT_EQ(DeviceNames(), std::vector<std::string>{});
  WriteHomeConfig("config.toml", "[devices.zz]\nhost = \"a\"\n[devices.aa]\nhost = \"b\"\n");
  EXPECT_EQ(DeviceNames(), (std::vector<std::string>{"aa", "zz"}));
}

}  // namespace
}  // namespace kelvo::config
