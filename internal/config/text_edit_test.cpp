/*
 * Checks the text editor on whole files through three value-parameterized suites. Each set and
 * unset case gives the file before, the path, and the exact text expected after, so any change to
 * a line outside the edit fails the comparison. Each refusal case expects an error whose message
 * contains a given part. The shared sample kFile holds top-level keys with comments and two device
 * tables, each headed by a comment.
 */
#include "internal/config/text_edit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kelvo::config {
namespace {

constexpr char kFile[] =
    "# my C64 setup\n"
    "host = \"desk.lan\"   # the usual one\n"
    "port = 80\n"
    "\n"
    "# the machine on the desk\n"
    "[devices.desk]\n"
    "host = \"192.168.1.64\"\n"
    "password = \"s3cret\"  # set in the menu\n"
    "\n"
    "# the one in the attic\n"
    "[devices.attic]\n"
    "host = \"192.168.1.80\"\n";

// `name` also becomes the test's name suffix, so it must be a valid identifier and unique within
// the suite.
struct SetCase {
  const char* name;
  std::string before;
  KeyPath path;
  FileValue value;
  std::string after;
};

// Lets gtest show a failing case by its name rather than its bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SetFileValueTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetFileValueTest, ChangesOneValueAndKeepsEveryOtherLine) {
  const SetCase& c = GetParam();
  // The default empty note is used, so an appended table gets no comment line.
  Result<std::string> edited = SetFileValue(c.before, c.path, c.value);
  // On failure the error message is shown, and the comparison is skipped since there is no text to
  // compare.
  ASSERT_TRUE(edited.has_value()) << edited.error();
  EXPECT_EQ(*edited, c.after);
}

// The name generator gives tests such as Files/SetFileValueTest.AppendsANewDevice. In the device
// key case the new key lands directly under [devices.attic], above host. AppendsANewDevice gives
// the unended file a line end before the blank line.
INSTANTIATE_TEST_SUITE_P(
    Files, SetFileValueTest,
    ::testing::Values(
        SetCase{"ReplacesANumberKeepingTheComment", "port = 80 # http\n", {"", "port"},
                std::int64_t{6464}, "port = 6464 # http\n"},
        SetCase{"ReplacesASwitchWithAnother", "verbose = false\n", {"", "verbose"}, true,
                "verbose = true\n"},
        SetCase{"ReplacesTextWithANumber", "port = \"0x50\"\n", {"", "port"}, std::int64_t{81},
                "port = 81\n"},
        SetCase{"AddsATopLevelKeyBelowTheLastOne", kFile, {"", "json"}, true,
                "# my C64 setup\n"
                "host = \"desk.lan\"   # the usual one\n"
                "port = 80\n"
                "json = true\n"
                "\n"
                "# the machine on the desk\n"
                "[devices.desk]\n"
                "host = \"192.168.1.64\"\n"
                "password = \"s3cret\"  # set in the menu\n"
                "\n"
                "# the one in the attic\n"
                "[devices.attic]\n"
                "host = \"192.168.1.80\"\n"},
        SetCase{"AddsATopLevelKeyAboveTheFirstTableAndItsComments",
                "# a\n\n# the desk\n[devices.desk]\nhost = \"x\"\n",
                {"", "default_device"},
                std::string("desk"),
                "# a\n\ndefault_device = \"desk\"\n# the desk\n[devices.desk]\nhost = \"x\"\n"},
        SetCase{"AddsATopLevelKeyBelowAMultiLineString",
                "host = \"\"\"\na\nb\"\"\"\n[devices.x]\n", {"", "port"}, std::int64_t{2},
                "host = \"\"\"\na\nb\"\"\"\nport = 2\n[devices.x]\n"},
        SetCase{"AddsADeviceKeyBelowItsHeader", kFile, {"attic", "ftp_port"}, std::int64_t{2121},
                "# my C64 setup\n"
                "host = \"desk.lan\"   # the usual one\n"
                "port = 80\n"
                "\n"
                "# the machine on the desk\n"
                "[devices.desk]\n"
                "host = \"192.168.1.64\"\n"
                "password = \"s3cret\"  # set in the menu\n"
                "\n"
                "# the one in the attic\n"
                "[devices.attic]\n"
                "ftp_port = 2121\n"
                "host = \"192.168.1.80\"\n"},
        SetCase{"ReplacesAPasswordWithQuotesAndBackslashes", kFile, {"desk", "password"},
                std::string("a\"b\\c"),
                "# my C64 setup\n"
                "host = \"desk.lan\"   # the usual one\n"
                "port = 80\n"
                "\n"
                "# the machine on the desk\n"
                "[devices.desk]\n"
                "host = \"192.168.1.64\"\n"
                "password = \"a\\\"b\\\\c\"  # set in the menu\n"
                "\n"
                "# the one in the attic\n"
                "[devices.attic]\n"
                "host = \"192.168.1.80\"\n"},
        SetCase{"AppendsANewDevice", "port = 80", {"lab", "port"}, std::int64_t{6464},
                "port = 80\n\n[devices.lab]\nport = 6464\n"},
        SetCase{"StartsAnEmptyFile", "", {"", "host"}, std::string("c64"), "host = \"c64\"\n"}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// One UnsetFileValue case; an empty `key` in `path` removes the device's whole table.
struct UnsetCase {
  const char* name;
  std::string before;
  KeyPath path;
  std::string after;
};

void PrintTo(const UnsetCase& c, std::ostream* os) { *os << c.name; }

class UnsetFileValueTest : public ::testing::TestWithParam<UnsetCase> {};

TEST_P(UnsetFileValueTest, RemovesTheKeyAndKeepsEveryOtherLine) {
  const UnsetCase& c = GetParam();
  // Removes the key or table at `c.path` from `c.before`.
  Result<std::string> edited = UnsetFileValue(c.before, c.path);
  ASSERT_TRUE(edited.has_value()) << edited.error();
  EXPECT_EQ(*edited, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnsetFileValueTest,
    ::testing::Values(
        UnsetCase{"ATopLevelKeyWithItsComment", kFile, {"", "host"},
                  "# my C64 setup\n"
                  "port = 80\n"
                  "\n"
                  "# the machine on the desk\n"
                  "[devices.desk]\n"
                  "host = \"192.168.1.64\"\n"
                  "password = \"s3cret\"  # set in the menu\n"
                  "\n"
                  "# the one in the attic\n"
                  "[devices.attic]\n"
                  "host = \"192.168.1.80\"\n"},
        UnsetCase{"ADevicesPassword", kFile, {"desk", "password"},
                  "# my C64 setup\n"
                  "host = \"desk.lan\"   # the usual one\n"
                  "port = 80\n"
                  "\n"
                  "# the machine on the desk\n"
                  "[devices.desk]\n"
                  "host = \"192.168.1.64\"\n"
                  "\n"
                  "# the one in the attic\n"
                  "[devices.attic]\n"
                  "host = \"192.168.1.80\"\n"},
        UnsetCase{"ADeviceKeepingTheCommentOfTheNext", kFile, {"desk", ""},
                  "# my C64 setup\n"
                  "host = \"desk.lan\"   # the usual one\n"
                  "port = 80\n"
                  "\n"
                  "# the machine on the desk\n"
                  "# the one in the attic\n"
                  "[devices.attic]\n"
                  "host = \"192.168.1.80\"\n"},
        UnsetCase{"TheLastDevice", "port = 1\n[devices.a]\nhost = \"x\"\n", {"a", ""},
                  "port = 1\n"},
        UnsetCase{"AMultiLineString", "a = 1\nhost = '''\nx\n'''\nb = 2\n", {"", "host"},
                  "a = 1\nb = 2\n"},
        UnsetCase{"TheLastLineWithoutLineEnd", "a = 1\nport = 80", {"", "port"}, "a = 1\n"}),
    [](const ::testing::TestParamInfo<UnsetCase>& info) { return info.param.name; });

// `unset` picks which function runs, and `error_part` need only occur somewhere in the message.
struct RefusalCase {
  const char* name;
  std::string before;
  KeyPath path;
  bool unset;
  std::string error_part;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class EditRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EditRefusalTest, LeavesWhatALineEditCannotChangeToTheUser) {
  const RefusalCase& c = GetParam();
  // The set cases all write `true`, so their refusals come from the file's form, not the value.
  Result<std::string> edited =
      c.unset ? UnsetFileValue(c.before, c.path) : SetFileValue(c.before, c.path, true);
  // Should an edit succeed instead, the text it produced is printed.
  ASSERT_FALSE(edited.has_value()) << *edited;
  // A substring match, so the cases pin only the part of each message they name.
  EXPECT_NE(edited.error().find(c.error_part), std::string::npos) << edited.error();
}

// In WrittenTwiceInOtherCase, Port and port both lower to port, so removing one would expose the
// other. In DottedKey, devices.lab. precedes the key on its line. BrokenFile fails in parsing,
// before any table is looked up.
INSTANTIATE_TEST_SUITE_P(
    Files, EditRefusalTest,
    ::testing::Values(
        RefusalCase{"NotSet", "port = 80\n", {"", "host"}, true, "host is not set in the file"},
        RefusalCase{"NoSuchDevice", "", {"lab", ""}, true, "the file has no device \"lab\""},
        RefusalCase{"InlineTable", "devices = { x = { port = 1 } }\n", {"x", "port"}, true,
                    "edit its [devices.x] table by hand"},
        RefusalCase{"WrittenTwiceInOtherCase", "Port = 1\nport = 2\n", {"", "port"}, true,
                    "port is written more than once"},
        RefusalCase{"DottedKey", "devices.lab.port = 1\n", {"lab", "port"}, true,
                    "does not stand on a line of its own"},
        RefusalCase{"AnArray", "verbose = [1]\n", {"", "verbose"}, false,
                    "cannot update verbose in place"},
        RefusalCase{"InlineDevice", "devices = { lab = { host = \"a\" } }\n", {"lab", "port"},
                    false, "edit its [devices.lab] table by hand"},
        RefusalCase{"BrokenFile", "port = \n", {"", "port"}, false, "While parsing config: "}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo::config
