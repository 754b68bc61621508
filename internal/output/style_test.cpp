/*
 * Checks the colour decision against combinations of environment and terminal, and the exact
 * sequences Apply produces when colour is forced on or off.
 */
#include "internal/output/style.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "internal/output/color.h"

namespace kelvo::output {
namespace {

TEST(DecideColorTest, EnvironmentAndTerminal) {
  using Env = std::map<std::string, std::string>;
  // Each row gives the environment, whether the stream is a terminal, and the expected decision.
  // The rows show NO_COLOR beating CLICOLOR_FORCE, and CLICOLOR_FORCE beating CLICOLOR=0, CI and
  // TERM=dumb.
  const struct {
    Env env;
    bool terminal;
    bool want;
  } cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{{"TERM", "xterm-256color"}}, true, true},
      {{{"NO_COLOR", "1"}}, true, false},
      {{{"NO_COLOR", ""}}, true, true},  // set but empty does not count
      {{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, false},
      {{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false, false},
      {{{"CLICOLOR", "0"}}, true, false},
      {{{"CLICOLOR", "1"}}, true, true},
      {{{"CLICOLOR", "1"}}, false, false},
      {{{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "0"}}, true, false},
      {{{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, true, true},
      {{{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, false, true},
      {{{"CLICOLOR_FORCE", "1"}}, false, true},
      {{{"CLICOLOR_FORCE", "yes"}}, false, true},
      {{{"CLICOLOR_FORCE", "0"}}, false, false},
      {{{"CLICOLOR_FORCE", ""}}, false, false},
      {{{"CI", "true"}}, true, false},
      {{{"CI", ""}}, true, true},
      {{{"CI", "true"}, {"CLICOLOR_FORCE", "1"}}, true, true},
      {{{"TERM", "dumb"}}, true, false},
      {{{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, true, true},
  };
  for (const auto& c : cases) {
    const Env env = c.env;
    // Unset names read as empty strings, so here an empty value and an absent one look the same to
    // DecideColor.
    auto lookup = [&env](const char* name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    std::string label;
    // The label lists the environment, so a failing row can be told apart from the others.
    for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
    EXPECT_EQ(DecideColor(lookup, c.terminal), c.want) << label << "terminal=" << c.terminal;
  }
}

// Clears the forced colour state after each test, so a forced value never carries into a later
// test.
class ColorOverride : public ::testing::Test {
 protected:
  void TearDown() override { OverrideColorActive(std::nullopt); }
};

using ApplyTest = ColorOverride;

TEST_F(ApplyTest, EscapeSequencesWhenActive) {
  OverrideColorActive(true);
  const struct {
    TextStyle style;
    const char* want;
  } cases[] = {
      {kSuccessStyle, "\x1b[1;92m\u2713\x1b[0m"},
      {kErrorStyle, "\x1b[1;91m\u2713\x1b[0m"},
      {kInfoStyle, "\x1b[96m\u2713\x1b[0m"},
      {kKeyStyle, "\x1b[1;96m\u2713\x1b[0m"},
      {kValueStyle, "\x1b[97m\u2713\x1b[0m"},
      {kHeaderStyle, "\x1b[1;4;94m\u2713\x1b[0m"},
      {kBulletStyle, "\x1b[90m\u2713\x1b[0m"},
      {TextStyle{0, false, false}, "\x1b[30m\u2713\x1b[0m"},
      {TextStyle{7, false, true}, "\x1b[4;37m\u2713\x1b[0m"},
      {TextStyle{std::nullopt, true, false}, "\x1b[1m\u2713\x1b[0m"},
      {TextStyle{std::nullopt, true, true}, "\x1b[1;4m\u2713\x1b[0m"},
      {TextStyle{}, "\u2713"},
  };
  // The parameters come in the order bold, underline, colour: kHeaderStyle gives 1;4;94.
  for (const auto& c : cases) EXPECT_EQ(c.style.Apply("\u2713"), c.want);
  EXPECT_EQ(kHeaderStyle.Apply("a b"), "\x1b[1;4;94ma b\x1b[0m");
  // Empty text still gets both sequences once the style sets something.
  EXPECT_EQ(kHeaderStyle.Apply(""), "\x1b[1;4;94m\x1b[0m");
}

TEST_F(ApplyTest, UnchangedWhenInactive) {
  OverrideColorActive(false);
  for (const TextStyle& style : {kSuccessStyle, kHeaderStyle, kBulletStyle, TextStyle{}}) {
    EXPECT_EQ(style.Apply("Error: x"), "Error: x");
  }
}

}  // namespace
}  // namespace kelvo::output
