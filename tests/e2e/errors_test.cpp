// Parser errors as the user sees them: the parser's report with usage, then the entry
// point's "Error: ..." line, all on standard error, status 1, settings never loaded.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/screens.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

// A configuration file that cannot be parsed: any command that reached the settings would
// fail with "Error loading config".
void BreakConfig(const Sandbox& sandbox) {
  // The key has an equals sign but no value, so the file cannot be parsed; a test that calls this
  // and still gets a parser message shows that the parser's check ran before the settings were
  // read.
  sandbox.home().WriteFile(".config/kelvo/config.toml", "host = \n");
}

// False whenever `end` is longer than `text`, so the compare never starts before the first
// character; an empty `end` matches any text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One mistyped top-level word and the command names the parser should offer for it, in the order
// they are printed; an empty list means no suggestion block at all.
struct UnknownCase {
  std::string word;
  std::vector<std::string> suggestions;
};

void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.word; }

class UnknownCommandTest : public ::testing::TestWithParam<UnknownCase> {};

// The expected message puts each suggestion on its own tab-indented line, and adds the "Did you
// mean this?" block only when there is at least one; "drive" gives the message, a blank line, the
// heading, then "\tdrives\n". The message appears twice on standard error: once from the parser
// with the usage hint, once as the entry point's own line.
TEST_P(UnknownCommandTest, ReportedTwiceWithSuggestions) {
  std::string suggestions;
  for (const std::string& name : GetParam().suggestions) {
    suggestions += "\t" + name + "\n";
  }
  if (!suggestions.empty()) suggestions = "\n\nDid you mean this?\n" + suggestions;
  std::string message = "unknown command \"" + GetParam().word + "\" for \"kelvo\"" + suggestions;

  Sandbox sandbox;
  BreakConfig(sandbox);
  // Even with --json the report is plain text on standard error, and standard output stays empty.
  RunResult run = sandbox.Run({GetParam().word, "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: " + message + "\nRun 'kelvo --help' for usage.\nError: " + message + "\n");
}

// The words cover no close name, one suggestion, two suggestions, a difference only in letter
// case, a dropped letter, and a short prefix that gets no suggestion.
INSTANTIATE_TEST_SUITE_P(
    Words, UnknownCommandTest,
    ::testing::Values(UnknownCase{"bogus", {}}, UnknownCase{"drive", {"drives"}},
                      UnknownCase{"f", {"files", "fs"}}, UnknownCase{"CONFIG", {"config"}},
                      UnknownCase{"verson", {"version"}}, UnknownCase{"hel", {}}));

// Under a group as at the top: a mistyped command is an error with suggestions.
TEST(UnknownSubcommandTest, ReportedWithTheGroupsSuggestions) {
  Sandbox sandbox;
  BreakConfig(sandbox);
  // Positional words after the mistyped name ("8", "x") do not change the report, and the usage
  // hint names the group rather than the root command.
  const struct {
    std::vector<std::string> args;
    std::string message;
    std::string group;
  } cases[] = {
      {{"drives", "mont", "8", "x"},
       "unknown command \"mont\" for \"kelvo drives\"\n\nDid you mean this?\n\tmount\n\ton\n",
       "kelvo drives"},
      {{"drives", "lsit"},
       "unknown command \"lsit\" for \"kelvo drives\"\n\nDid you mean this?\n\tlist\n",
       "kelvo drives"},
      {{"completion", "tcsh"},
       "unknown command \"tcsh\" for \"kelvo completion\"\n\nDid you mean this?\n\tbash\n\tfish\n"
       "\tzsh\n",
       "kelvo completion"},
  };
  for (const auto& c : cases) {
    RunResult run = sandbox.Run(c.args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + c.message + "\nRun '" + c.group +
                           " --help' for usage.\nError: " + c.message + "\n");
  }
}

TEST(FlagErrorTest, MessageUsageAndEntryPointLine) {
  Sandbox sandbox;
  BreakConfig(sandbox);
  // The port value fails in the flag parser even though `version` needs no device, and before the
  // broken configuration is read.
  RunResult run = sandbox.Run({"--port", "abc", "version"});
  const std::string message =
      "invalid argument \"abc\" for \"--port\" flag: parsing \"abc\": invalid syntax";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The full text for one case: the message, the `version` command's usage with its own flags, the
  // shared global-flags block, then the entry point's line.
  EXPECT_EQ(run.err, "Error: " + message +
                         "\n"
                         "Usage:\n"
                         "  kelvo version [flags]\n"
                         "\n"
                         "Flags:\n"
                         "  -h, --help   help for version\n"
                         "\n" +
                         kGlobalFlagsUsage + "\n" + "Error: " + message + "\n");
}

struct FlagCase {
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class FlagErrorCases : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagErrorCases, FirstAndLastLines) {
  Sandbox sandbox;
  BreakConfig(sandbox);
  RunResult run = sandbox.Run(GetParam().args);
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.out, "");
  const std::string& m = GetParam().message;
  // The 15 extra characters are the 7 of "Error: " plus the 8 of "\nUsage:\n", so this compares
  // exactly the message line and the usage heading.
  EXPECT_EQ(run.err.substr(0, m.size() + 15), "Error: " + m + "\nUsage:\n") << run;
  EXPECT_TRUE(EndsWith(run.err, "\n\nError: " + m + "\n")) << run;
}

// The cases cover an unknown long flag after and before the command, an unknown shorthand, a flag
// missing its value, a value that a true/false flag cannot take, bad syntax, and a flag error that
// wins over --help.
INSTANTIATE_TEST_SUITE_P(
    Flags, FlagErrorCases,
    ::testing::Values(FlagCase{{"version", "--bogus"}, "unknown flag: --bogus"},
                      FlagCase{{"--bogus=1", "config", "show"}, "unknown flag: --bogus"},
                      FlagCase{{"version", "-x"}, "unknown shorthand flag: 'x' in -x"},
                      FlagCase{{"config", "show", "--host"}, "flag needs an argument: --host"},
                      FlagCase{{"version", "--json=yes"},
                               "invalid argument \"yes\" for \"--json\" flag: parsing \"yes\": "
                               "invalid syntax"},
                      FlagCase{{"version", "--="}, "bad flag syntax: --="},
                      // Flag errors come before help.
                      FlagCase{{"config", "--port", "1x", "--help"},
                               "invalid argument \"1x\" for \"--port\" flag: parsing \"1x\": "
                               "invalid syntax"}));

struct ArgCountCase {
  std::vector<std::string> args;
  std::string group;
  std::string message;
};

void PrintTo(const ArgCountCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class ArgCountTest : public ::testing::TestWithParam<ArgCountCase> {};

TEST_P(ArgCountTest, RejectedBeforeTheSettingsAreLoaded) {
  Sandbox sandbox;
  BreakConfig(sandbox);
  RunResult run = sandbox.Run(GetParam().args);
  const std::string& m = GetParam().message;
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.out, "");
  // `rfind` from position 0 is a starts-with check; together with the absent "Error loading
  // config", it shows that the argument count is checked before the settings load.
  EXPECT_EQ(run.err.rfind("Error: " + m + "\nUsage:\n", 0), 0u) << run;
  EXPECT_EQ(run.err.find("Error loading config"), std::string::npos) << run;
  EXPECT_TRUE(EndsWith(run.err, "\n\nError: " + m + "\n")) << run;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ArgCountTest,
    ::testing::Values(
        ArgCountCase{{"drives", "mount", "8"}, "drives", "accepts 2 arg(s), received 1"},
        ArgCountCase{{"fs", "ls", "a", "b"}, "fs", "accepts at most 1 arg(s), received 2"},
        ArgCountCase{{"runners", "sidplay"}, "runners", "accepts 1 arg(s), received 0"}));

// No broken configuration here, so status 0 shows that the extra words were accepted rather than
// hidden behind a settings failure.
TEST(ArgCountTest, CommandsWithoutARuleIgnoreExtraWords) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"version", "extra", "words"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out.rfind("kelvo version ", 0), 0u) << run;
}

// With readable settings the missing flag is reported; once the configuration is broken, the
// settings error comes first, which shows that this check runs after the load.
TEST(RequiredFlagTest, ReportedAfterTheSettingsLoad) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"files", "create-dnp", "/usb0/x.dnp"});
  const std::string m = "required flag(s) \"tracks\" not set";
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err.rfind("Error: " + m + "\nUsage:\n", 0), 0u) << run;
  EXPECT_TRUE(EndsWith(run.err, "\n\nError: " + m + "\n")) << run;

  BreakConfig(sandbox);
  run = sandbox.Run({"files", "create-dnp", "/usb0/x.dnp"});
  EXPECT_EQ(run.err.rfind("Error loading config: ", 0), 0u) << run;
}

}  // namespace
}  // namespace kelvo::testing
