// Shell completion of the device's setting names: categories, items of a category, allowed
// values; and nothing, at once, when the device does not answer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

// Gives every test a fake device that answers three routes, and a way to run the hidden completion
// command.
class SettingsCompletionTest : public CommandTest {
 protected:
  SettingsCompletionTest() {
    // Completion reads the configuration without the command line's flags.
    Set("KELVO_HOST", kHost);
    Set("KELVO_PORT", std::to_string(kPort));
    // Names with blanks reach the device percent-encoded, so the routes are registered with %20.
    device().On("GET", "/v1/configs",
                Reply::JSON(R"({"categories": ["Audio Mixer", "Drive A Settings",
                    "Drive B Settings"], "errors": []})"));
    device().On("GET", "/v1/configs/Drive%20A%20Settings",
                Reply::JSON(R"({"Drive A Settings": {"Drive": "Enabled", "Drive Bus ID": 8,
                    "Drive Type": "1541"}, "errors": []})"));
    // The detail of one item, whose "values" list is what completion offers for the value word.
    device().On("GET", "/v1/configs/Drive%20A%20Settings/Drive%20Type",
                Reply::JSON(R"({"Drive A Settings": {"Drive Type": {"current": "1541",
                    "values": ["1541", "1571", "1581"], "default": "1541"}}, "errors": []})"));
  }
  // The completion command is given its words with "__complete" put first. The cases expect the
  // candidates one per line, followed by ":0".
  std::string Complete(std::vector<std::string> words) {
    words.insert(words.begin(), "__complete");
    Ran ran = RunBare(words);
    // The status is 0 even when the device fails, as the failure test relies on.
    EXPECT_EQ(ran.status, 0) << ran;
    return ran.out;
  }
};

// The matching seen here ignores case ("drive") and accepts an opening quote ("\"drive a"). A
// trailing blank ("drive ") drops "Drive" itself, and get offers nothing after the item.
TEST_F(SettingsCompletionTest, OffersTheDeviceNames) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{"settings", "list", ""}, "Audio Mixer\nDrive A Settings\nDrive B Settings\n:0\n"},
      {{"settings", "get", "drive"}, "Drive A Settings\nDrive B Settings\n:0\n"},
      {{"settings", "set", "\"drive a"}, "Drive A Settings\n:0\n"},
      {{"settings", "get", "Drive A Settings", "drive "}, "Drive Bus ID\nDrive Type\n:0\n"},
      {{"settings", "set", "Drive A Settings", "Drive Type", "15"}, "1541\n1571\n1581\n:0\n"},
      {{"settings", "get", "Drive A Settings", "Drive Type", ""}, ":0\n"},
  };
  for (const Case& c : cases) {
    // The last word tells which case failed.
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(Complete(c.words), c.expected);
  }
}

// Both a refusal with errors and a connection closed without a reply give no candidates and still
// succeed.
TEST_F(SettingsCompletionTest, OffersNothingWhenTheDeviceFails) {
  device().On("GET", "/v1/configs", Reply::JSON(R"({"errors": ["Forbidden."]})", 403));
  EXPECT_EQ(Complete({"settings", "list", ""}), ":0\n");
  // Registering the route again replaces its earlier reply.
  device().On("GET", "/v1/configs", Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  EXPECT_EQ(Complete({"settings", "list", ""}), ":0\n");
}

}  // namespace
}  // namespace kelvo::app::testing
