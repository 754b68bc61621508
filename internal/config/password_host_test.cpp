// Which password goes with which host: a password is sent only to the host of the layer that
// set it, whatever layer above names another.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "internal/config/config.h"
#include "internal/config/settings_fixture_for_test.h"

namespace kelvo::config {
namespace {

// Runs Load once per case against a home file that has a top-level host and password, a device
// `lab` with its own pair, and a device `bare` with a host only. Flags and environment variables
// are layered on top of that file. Each case prefixes the file with an optional default_device
// line and sets its variables through the fixture. It fills FlagOverrides and then checks which
// password Load sends and which one it reports as withheld. Because `bare` has no password,
// selecting it leaves the top-level password withheld rather than sending it to bare-host.
constexpr char kDevicesWithPasswords[] =
    "host = \"top-host\"\n"
    "password = \"top-secret\"\n"
    "\n"
    "[devices.lab]\n"
    "host = \"lab-host\"\n"
    "password = \"lab-secret\"\n"
    "\n"
    "[devices.bare]\n"
    "host = \"bare-host\"\n";

// Empty optionals leave the matching flag unset. An empty withheld_origin means the case expects
// no WithheldPassword at all, and withheld_host is then not checked.
struct PasswordCase {
  const char* name;
  std::string default_device;  // the file's default_device line; "" for none
  std::optional<std::string> device_flag;
  std::optional<std::string> host_flag;
  std::optional<std::int64_t> port_flag;
  std::map<std::string, std::string> env;
  std::string password;         // sent; "" for none
  std::string withheld_origin;  // where the password left out came from, "@" for the file
  std::string withheld_host;
};

// gtest picks up this overload to print a parameter, so a failing case is shown by its name
// instead of a dump of the struct's bytes.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class PasswordHostTest : public SettingsTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordHostTest, SendsAPasswordOnlyToTheHostItWasSetFor) {
  const PasswordCase& c = GetParam();
  // The default_device line must come before the shared text so that it stays a top-level key.
  // Appended after it, the line would fall inside [devices.bare].
  const std::string path =
      WriteHomeConfig("config.toml", c.default_device + kDevicesWithPasswords);
  for (const auto& [name, value] : c.env) Set(name, value);
  FlagOverrides flags;
  flags.Device = c.device_flag;
  flags.Host = c.host_flag;
  flags.Port = c.port_flag;
  Result<Config> config = Load(flags);
  ASSERT_TRUE(config.has_value()) << config.error();
  // Prints the host and port that were chosen, so a wrong password shows where it would have been
  // sent.
  EXPECT_EQ(config->Password, c.password) << "to " << config->Host << ":" << config->Port;
  // An origin for password exists only when a password is sent, so an empty expected password
  // means neither a value nor an origin.
  EXPECT_EQ(config->Origins.count("password"), c.password.empty() ? 0u : 1u);
  if (c.withheld_origin.empty()) {
    EXPECT_FALSE(config->WithheldPassword.has_value());
    return;
  }
  ASSERT_TRUE(config->WithheldPassword.has_value());
  std::string origin = c.withheld_origin;
  // Only the first '@' is swapped for the written file's path: "@" becomes the path itself, and
  // "[devices.lab] in @" becomes "[devices.lab] in <path>". "KELVO_PASSWORD" has no '@' and is
  // compared as it stands.
  if (const std::size_t at = origin.find('@'); at != std::string::npos) origin.replace(at, 1, path);
  EXPECT_EQ(config->WithheldPassword->Origin, origin);
  EXPECT_EQ(config->WithheldPassword->Host, c.withheld_host);
}

// Prefix that makes `lab` the file's default device.
constexpr char kLab[] = "default_device = \"lab\"\n";

// In TopLevelNotToHostFlag, --host other replaces top-host, so top-secret is withheld with origin
// the file and host top-host. HostFlagNamingTheSameHost shows that a host naming the same host in
// other case still gets the password. TopLevelToItsHostOnAnotherPort shows that a port change
// alone withholds nothing. DeviceVariableWithPasswordVariable shows that a password from the
// environment goes with a device chosen there.
INSTANTIATE_TEST_SUITE_P(
    Layers, PasswordHostTest,
    ::testing::Values(
        PasswordCase{"TopLevelToItsHost", "", {}, {}, {}, {}, "top-secret", "", ""},
        PasswordCase{"TopLevelNotToHostFlag", "", {}, "other", {}, {}, "", "@", "top-host"},
        PasswordCase{"TopLevelNotToHostVariable",
                     "", {}, {}, {}, {{"KELVO_HOST", "other"}}, "", "@", "top-host"},
        PasswordCase{"TopLevelToItsHostOnAnotherPort", "", {}, {}, 8080, {}, "top-secret", "",
                     ""},
        PasswordCase{"HostFlagNamingTheSameHost", "", {}, "TOP-HOST", {}, {}, "top-secret", "",
                     ""},
        PasswordCase{"VariablesBringTheirOwn",
                     "",
                     {},
                     {},
                     {},
                     {{"KELVO_HOST", "other"}, {"KELVO_PASSWORD", "env-secret"}},
                     "env-secret",
                     "",
                     ""},
        PasswordCase{"PasswordVariableNotToHostFlag",
                     "", {}, "other", {}, {{"KELVO_PASSWORD", "env-secret"}}, "",
                     "KELVO_PASSWORD", "top-host"},
        PasswordCase{"DefaultDeviceToItsHost", kLab, {}, {}, {}, {}, "lab-secret", "", ""},
        PasswordCase{"DefaultDeviceNotToHostFlag", kLab, {}, "other", {}, {}, "",
                     "[devices.lab] in @", "lab-host"},
        PasswordCase{"DefaultDeviceNotToHostVariable", kLab, {}, {}, {},
                     {{"KELVO_HOST", "other"}}, "", "[devices.lab] in @", "lab-host"},
        PasswordCase{"DeviceFlagBeatsHostVariable", "", "lab", {}, {}, {{"KELVO_HOST", "other"}},
                     "lab-secret", "", ""},
        PasswordCase{"DeviceFlagNotToHostFlag", "", "lab", "other", {}, {}, "",
                     "[devices.lab] in @", "lab-host"},
        PasswordCase{"TopLevelNotToADeviceWithoutOne", "", "bare", {}, {}, {}, "", "@",
                     "top-host"},
        PasswordCase{"DeviceVariableWithPasswordVariable", "", {}, {}, {},
                     {{"KELVO_DEVICE", "lab"}, {"KELVO_PASSWORD", "env-secret"}}, "env-secret",
                     "", ""}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo::config
