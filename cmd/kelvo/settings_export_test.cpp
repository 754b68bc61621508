// `settings export` in-process: standard output gets the very bytes a file gets, and a reply
// that could not be written as a file kelvo reads back is refused before anything is written.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"
#include "internal/platform/scratch_for_test.h"

namespace kelvo::app::testing {
namespace {

// The reply for Audio Mixer holds text with a leading blank and a negative number. Network
// Settings holds the "sekrit" password that only --include-secrets keeps. The info reply's product
// holds a newline and quotes, so the header can be tested against them.
class SettingsExportTest : public CommandTest {
 protected:
  SettingsExportTest() {
    device().On("GET", "/v1/configs",
                Reply::JSON(R"({"categories": ["Audio Mixer", "Network Settings"],
                    "errors": []})"));
    device().On("GET", "/v1/configs/Audio%20Mixer",
                Reply::JSON(R"({"Audio Mixer": {"Vol Master": " 0 dB", "Pan 1": -2},
                    "errors": []})"));
    device().On("GET", "/v1/configs/Network%20Settings",
                Reply::JSON(R"({"Network Settings": {"Host Name": "c64u",
                    "Network Password": "sekrit"}, "errors": []})"));
    device().On("GET", "/v1/info",
                Reply::JSON(R"({"product": "C64 Ultimate\n[\"x\"]", "firmware_version": "3.15",
                    "errors": []})"));
  }

  // File names given to export are looked for in the scratch work directory, where the tests then
  // read them.
  std::string Work(const std::string& name) const { return work() + "/" + name; }
};

// The export's text without its date, which moves on between two runs.
std::string Dateless(const std::string& text) {
  // JSON has no date line, so JSON text comes back unchanged.
  const std::size_t at = text.find("# Date: ");
  if (at == std::string::npos) return text;
  // The cut runs from "# Date: " through its newline, so the lines around it join directly.
  return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

// Each of the four forms (TOML or JSON, with or without secrets) is written to a file once, then
// sent to standard output twice.
TEST_F(SettingsExportTest, StandardOutputGetsTheBytesOfTheFile) {
  for (const bool json : {false, true}) {
    for (const bool secrets : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "json " << json << ", secrets " << secrets);
      // Each combination gets its own file name ("t0", "s1", ...) because export never replaces an
      // existing file.
      const std::string file = std::string(json ? "s" : "t") + (secrets ? "1" : "0");
      std::vector<std::string> flags;
      if (json) flags.push_back("--json");
      if (secrets) flags.push_back("--include-secrets");
      const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"settings", "export"});
        args.insert(args.end(), flags.begin(), flags.end());
        return Run(args);
      };
      Ran written = run({file});
      ASSERT_EQ(written.status, 0) << written;
      const std::string text = platform::testing::ReadText(Work(file));
      // Both no argument and "-" mean standard output.
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        Ran out = run(args);
        ASSERT_EQ(out.status, 0) << out;
        EXPECT_EQ(Dateless(out.out), Dateless(text));
        // With standard output as the target, nothing else is printed, so the bytes can be piped
        // as a file.
        EXPECT_EQ(out.err, "");
      }
      // "-" is never taken as a file name.
      EXPECT_FALSE(std::filesystem::exists(Work("-")));
      // The password appears in the export exactly when secrets were asked for.
      EXPECT_EQ(text.find("sekrit") != std::string::npos, secrets) << text;
    }
  }
  // The device's product cannot add lines to the header.
  const std::string text = platform::testing::ReadText(Work("t0"));
  // The newline in the product became a blank, so the header stays three lines.
  EXPECT_TRUE(text.starts_with("# Settings of the C64 Ultimate, exported by kelvo\n"
                               "# Device: C64 Ultimate [\"x\"], firmware 3.15\n# Date: "))
      << text;
}

// One bad reply, the route it replaces and a part of the error it must cause.
struct RefusedReply {
  const char* name;
  const char* route;  // the reply of this route is replaced
  const char* body;
  const char* error;
};

// Lets gtest show the case's name in place of its fields.
void PrintTo(const RefusedReply& c, std::ostream* os) { *os << c.name; }

// Built on the export fixture, so every other route keeps its good reply.
class SettingsExportRefusalTest : public SettingsExportTest,
                                  public ::testing::WithParamInterface<RefusedReply> {};

// Every refusal must fail with status 1 before any output, both for a file and for standard
// output.
TEST_P(SettingsExportRefusalTest, NothingIsWritten) {
  const RefusedReply& c = GetParam();
  device().On("GET", c.route, Reply::JSON(c.body));
  for (const char* target : {"out.toml", "-"}) {
    Ran ran = Run({"settings", "export", target});
    EXPECT_EQ(ran.status, 1) << ran;
    EXPECT_NE(ran.err.find(c.error), std::string::npos) << ran;
    EXPECT_EQ(ran.out, "") << ran;
  }
  EXPECT_FALSE(std::filesystem::exists(Work("out.toml")));
}

// The last two cases pass the kind checks and fail only at the read-back. A quote is refused by
// the file reader's text check. 18446744073709551615 (2^64-1) is an integer to nlohmann but larger
// than TOML's 64-bit integers, so toml++ refuses it with a "line N: " error.
INSTANTIATE_TEST_SUITE_P(
    Replies, SettingsExportRefusalTest,
    ::testing::Values(
        RefusedReply{"CategoriesNotAList", "/v1/configs", R"({"categories": {"a": 1}})",
                     "the device's list of categories is an object, not a list"},
        RefusedReply{"CategoryNameNotText", "/v1/configs", R"({"categories": ["Audio Mixer", 7]})",
                     "the device's list of categories holds a number (7), not a name"},
        RefusedReply{"NoCategories", "/v1/configs", R"({"categories": []})",
                     "the device gave no settings to export"},
        RefusedReply{"CategoryMissingFromItsReply", "/v1/configs/Network%20Settings",
                     R"({"errors": []})",
                     "the device's reply for 'Network Settings' does not hold that category"},
        RefusedReply{"CategoryNotItems", "/v1/configs/Network%20Settings",
                     R"({"Network Settings": ["Host Name"]})",
                     "the device gave 'Network Settings' as a list, not as its items"},
        RefusedReply{"NullValue", "/v1/configs/Audio%20Mixer",
                     R"({"Audio Mixer": {"Vol Master": null}})",
                     "the device gave 'Vol Master' in 'Audio Mixer' as null; a settings file "
                     "holds text or whole numbers"},
        RefusedReply{"ObjectValue", "/v1/configs/Audio%20Mixer",
                     R"({"Audio Mixer": {"Vol Master": {"current": "x"}}})",
                     "the device gave 'Vol Master' in 'Audio Mixer' as an object"},
        RefusedReply{"ListValue", "/v1/configs/Audio%20Mixer",
                     R"({"Audio Mixer": {"Pan 1": [1, 2]}})",
                     "the device gave 'Pan 1' in 'Audio Mixer' as a list"},
        RefusedReply{"FractionValue", "/v1/configs/Audio%20Mixer",
                     R"({"Audio Mixer": {"Pan 1": 1.5}})",
                     "the device gave 'Pan 1' in 'Audio Mixer' as a fraction"},
        // Written, this would not read back: kelvo's reader refuses what the device cannot show.
        RefusedReply{"TextThatWouldNotReadBack", "/v1/configs/Network%20Settings",
                     R"({"Network Settings": {"Host Name": "c64 \"u\""}})",
                     "the value of 'Host Name' in 'Network Settings' holds a quote or backslash"},
        RefusedReply{"NumberThatWouldNotReadBack", "/v1/configs/Audio%20Mixer",
                     R"({"Audio Mixer": {"Pan 1": 18446744073709551615}})",
                     "line "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::app::testing
