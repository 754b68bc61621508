/*
 * Tests Execute against a fresh tree from testing::NewTestTree, whose hooks and handlers log
 * events and positional arguments into a Record. CommandLine runs one line with both output
 * streams captured. Parameterised suites cover successful dispatch, flag and argument-rule errors,
 * and unknown command words. Separate tests cover help output, the built-in help command, the
 * root's --version switch and array flags. Each test checks the returned status, the exact text on
 * each stream, and which hook and handler events were logged.
 */
#include "internal/cli/execute.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/cli/command.h"
#include "internal/cli/test_tree.h"
#include "internal/cli/usage.h"

namespace kelvo::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One command line, run against a fresh test tree.
struct CommandLine {
  // Members are built in declaration order before the body runs, so record, root and both streams
  // all exist by the time Execute is called.
  explicit CommandLine(std::vector<std::string> args) : root(testing::NewTestTree(&record)) {
    root->SetOutput(&out, &err);
    status = Execute(*root, args);
  }
  // Walks a space-separated path such as "kelvo drives mount" down from the root with FindChild.
  // Every word after the first must name an existing child.
  Command& Get(const std::string& path) {
    Command* c = root.get();
    std::istringstream words(path);
    std::string word;
    words >> word;  // the root's own name
    while (words >> word) c = c->FindChild(word);
    return *c;
  }

  testing::Record record;
  std::unique_ptr<Command> root;
  std::ostringstream out;
  std::ostringstream err;
  Status status;
};

struct RunCase {
  std::vector<std::string> args;
  std::string path;  // the command whose handler ran
  std::vector<std::string> positional;
};

// Lets gtest name a failing case by its argument list instead of the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class DispatchTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(DispatchTest, FindsCommandAndArguments) {
  const RunCase& c = GetParam();
  CommandLine run(c.args);
  ASSERT_TRUE(run.status) << run.status.error();
  // Exactly one hook event and one handler event, both for the expected command: the nearest
  // pre-run hook ran once, then the handler.
  EXPECT_THAT(run.record.events, ElementsAre("pre-run " + c.path, "run " + c.path));
  EXPECT_THAT(run.record.args, ElementsAreArray(c.positional));
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.err.str(), "");
}

// Trace of the fourth case: --host takes the first "drives" as its value, so the second "drives"
// is the command word. --port takes 81, "mount" is found, and --type takes d64, leaving 8 and x as
// arguments. The last case gives --type the value "d 64", so only 8 and x remain.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DispatchTest,
    ::testing::Values(
        RunCase{{"version"}, "kelvo version", {}},
        RunCase{{"version", "extra", "words"}, "kelvo version", {"extra", "words"}},
        RunCase{{"drives", "mount", "8", "a.d64"}, "kelvo drives mount", {"8", "a.d64"}},
        // Flags before, between and after the words, with their values.
        RunCase{{"--host", "drives", "drives", "--port", "81", "mount", "8", "--type", "d64", "x"},
                "kelvo drives mount",
                {"8", "x"}},
        RunCase{{"--json", "drives", "list"}, "kelvo drives list", {}},
        RunCase{{"--port=8080", "fs", "ls"}, "kelvo fs ls", {}},
        RunCase{{"fs", "ls", "/usb0"}, "kelvo fs ls", {"/usb0"}},
        // "--" ends the flags: later words are arguments even when they look like flags.
        RunCase{{"fs", "ls", "--", "--json"}, "kelvo fs ls", {"--json"}},
        RunCase{{"drives", "mount", "8", "--", "-x"}, "kelvo drives mount", {"8", "-x"}},
        // A lone "-" is an argument.
        RunCase{{"fs", "ls", "-"}, "kelvo fs ls", {"-"}},
        // A switch given "false" as a separate word does not take it as its value.
        RunCase{{"fs", "ls", "--json", "false"}, "kelvo fs ls", {"false"}},
        // Command words match exactly; later copies of a name are arguments.
        RunCase{{"drives", "mount", "mount", "list"}, "kelvo drives mount", {"mount", "list"}},
        RunCase{{"-h=false", "version"}, "kelvo version", {}},
        // A command that takes its words unparsed gets flags, unknown ones and -h included.
        RunCase{{"__request", "drives", "mount", "--ty", "-h", "--"},
                "kelvo __request",
                {"drives", "mount", "--ty", "-h", "--"}},
        RunCase{{"files", "create-dnp", "x.dnp", "--tracks", "0x23"},
                "kelvo files create-dnp",
                {"x.dnp"}},
        // Values that start with "-": a digit after it, or a blank in the word, where the
        // command has no such flag (a device's "-6 dB", a negative number).
        RunCase{{"drives", "mount", "8", "-6 dB"}, "kelvo drives mount", {"8", "-6 dB"}},
        RunCase{{"drives", "mount", "-1", "-20"}, "kelvo drives mount", {"-1", "-20"}},
        RunCase{{"fs", "ls", "-x y"}, "kelvo fs ls", {"-x y"}},
        RunCase{{"fs", "ls", "--no such"}, "kelvo fs ls", {"--no such"}},
        RunCase{{"fs", "ls", "--bogus=a b"}, "kelvo fs ls", {"--bogus=a b"}},
        RunCase{{"drives", "mount", "8", "x", "--type=d 64"}, "kelvo drives mount", {"8", "x"}}));

// Flags given before or between command words are read back through the leaf command's LookupFlag.
// "0x1F90" is accepted as a hexadecimal integer: 1·4096 + 15·256 + 9·16 = 8080.
TEST(DispatchTest, StoresFlagValues) {
  CommandLine run({"--host=h", "drives", "--port", "0x1F90", "mount", "--json", "--verbose=false",
                   "8", "img", "--type", "d81"});
  ASSERT_TRUE(run.status) << run.status.error();
  Command& mount = run.Get("kelvo drives mount");
  EXPECT_EQ(mount.LookupFlag("host")->StringValue(), "h");
  EXPECT_EQ(mount.LookupFlag("port")->IntValue(), 8080);
  EXPECT_TRUE(mount.LookupFlag("json")->BoolValue());
  EXPECT_FALSE(mount.LookupFlag("verbose")->BoolValue());
  // --verbose=false stores false yet marks the flag changed, while no-color, never given, stays
  // unchanged.
  EXPECT_TRUE(mount.LookupFlag("verbose")->Changed());
  EXPECT_FALSE(mount.LookupFlag("no-color")->Changed());
  EXPECT_EQ(mount.LookupFlag("type")->StringValue(), "d81");
  // A string flag that was not given reads as its default, here the empty string.
  EXPECT_EQ(mount.LookupFlag("mode")->StringValue(), "");
}

// Builds its own one-command tree instead of the test tree, so only the array flag is involved.
TEST(DispatchTest, AStringArrayFlagKeepsEveryValueInOrder) {
  Command root(CommandDef{.use = "kelvo"});
  root.AddCommand({.use = "discover",
                   .flags = {StringArrayFlag("address", "Where to ask")},
                   .run = [](const Context&) {}});
  Command& discover = *root.FindChild("discover");
  // Before any parse the array flag holds no values.
  EXPECT_TRUE(discover.LookupFlag("address")->StringValues().empty());
  std::ostringstream out;
  // Both streams share one buffer so a failure message can show everything that was written.
  root.SetOutput(&out, &out);
  Status status = Execute(root, {"discover", "--address", "a", "--address=b", "--address", "a"});
  ASSERT_TRUE(status) << status.error() << out.str();
  // Repeated values, including the duplicate "a", are kept in the order given, whether written as
  // a separate word or after "=".
  EXPECT_EQ(discover.LookupFlag("address")->StringValues(),
            (std::vector<std::string>{"a", "b", "a"}));
  // Reading an array flag as a single string throws std::logic_error.
  EXPECT_THROW(discover.LookupFlag("address")->StringValue(), std::logic_error);
}

TEST(DispatchTest, FlagGivenWithItsDefaultCountsAsChanged) {
  CommandLine run({"--port", "80", "version"});
  ASSERT_TRUE(run.status);
  // Changed records that the flag appeared on the line, whatever its value; here the value is 80.
  EXPECT_TRUE(run.root->LookupFlag("port")->Changed());
  EXPECT_EQ(run.root->LookupFlag("port")->IntValue(), 80);
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string path;  // the command whose usage follows the message
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class ParserErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParserErrorTest, PrintsMessageAndUsage) {
  const ErrorCase& c = GetParam();
  CommandLine run(c.args);
  // On a parse or rule error the error stream holds exactly the message, the failing command's
  // usage and an empty line. Nothing goes to standard output.
  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error(), c.message);
  EXPECT_EQ(run.err.str(), "Error: " + c.message + "\n" + UsageString(run.Get(c.path)) + "\n");
  EXPECT_EQ(run.out.str(), "");
  // No event at all: neither the pre-run hook nor the handler ran.
  EXPECT_THAT(run.record.events, IsEmpty());
}

// Trace: "--port=99999999999999999999" does not fit the integer flag, so the message says "value
// out of range". "drives --port x --help" fails inside ParseFlags, before the help switch is read.
// "drives mount 8" passes flag parsing but fails the rule of exactly two arguments.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParserErrorTest,
    ::testing::Values(
        ErrorCase{{"version", "--bogus"}, "kelvo version", "unknown flag: --bogus"},
        ErrorCase{{"--bogus=1", "drives", "list"}, "kelvo drives list", "unknown flag: --bogus"},
        // Local flags belong to their command only.
        ErrorCase{{"version", "--type", "x"}, "kelvo version", "unknown flag: --type"},
        ErrorCase{{"version", "-x"}, "kelvo version", "unknown shorthand flag: 'x' in -x"},
        ErrorCase{{"version", "-xyz"}, "kelvo version", "unknown shorthand flag: 'x' in -xyz"},
        ErrorCase{{"version", "--host"}, "kelvo version", "flag needs an argument: --host"},
        ErrorCase{{"drives", "mount", "8", "x", "--type"},
                  "kelvo drives mount",
                  "flag needs an argument: --type"},
        ErrorCase{{"--port", "abc", "version"},
                  "kelvo version",
                  "invalid argument \"abc\" for \"--port\" flag: parsing \"abc\": invalid syntax"},
        ErrorCase{{"version", "--port=99999999999999999999"},
                  "kelvo version",
                  "invalid argument \"99999999999999999999\" for \"--port\" flag: parsing "
                  "\"99999999999999999999\": value out of range"},
        ErrorCase{{"version", "--json=maybe"},
                  "kelvo version",
                  "invalid argument \"maybe\" for \"--json\" flag: parsing \"maybe\": invalid "
                  "syntax"},
        ErrorCase{{"version", "-h=no"},
                  "kelvo version",
                  "invalid argument \"no\" for \"-h, --help\" flag: parsing \"no\": invalid "
                  "syntax"},
        ErrorCase{{"version", "--="}, "kelvo version", "bad flag syntax: --="},
        // A word that starts like a flag of the command but is a value: the error says how
        // to pass it.
        ErrorCase{{"drives", "mount", "8", "-h x"},
                  "kelvo drives mount",
                  "unknown shorthand flag: ' ' in -h x\n(to pass \"-h x\" as a value, put -- "
                  "before it)"},
        ErrorCase{{"version", "-.5"},
                  "kelvo version",
                  "unknown shorthand flag: '.' in -.5\n(to pass \"-.5\" as a value, put -- before "
                  "it)"},
        ErrorCase{{"version", "--5"},
                  "kelvo version",
                  "unknown flag: --5\n(to pass \"--5\" as a value, put -- before it)"},
        ErrorCase{{"version", "---json"}, "kelvo version", "bad flag syntax: ---json"},
        // Flag errors come before help.
        ErrorCase{{"drives", "--port", "x", "--help"},
                  "kelvo drives",
                  "invalid argument \"x\" for \"--port\" flag: parsing \"x\": invalid syntax"},
        // The argument rule is checked before the pre-run hook.
        ErrorCase{{"drives", "mount", "8"}, "kelvo drives mount", "accepts 2 arg(s), received 1"},
        ErrorCase{{"drives", "mount"}, "kelvo drives mount", "accepts 2 arg(s), received 0"},
        ErrorCase{{"fs", "ls", "a", "b"}, "kelvo fs ls", "accepts at most 1 arg(s), received 2"}));

TEST(ParserErrorTest, RequiredFlagIsCheckedAfterThePreRunHook) {
  // The line passes the argument rule and the hook runs. The required --tracks is then found
  // missing, so only the pre-run event is logged and the handler never runs.
  CommandLine run({"files", "create-dnp", "x.dnp"});
  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error(), "required flag(s) \"tracks\" not set");
  EXPECT_THAT(run.record.events, ElementsAre("pre-run kelvo files create-dnp"));
  EXPECT_EQ(run.err.str(), "Error: required flag(s) \"tracks\" not set\n" +
                               UsageString(run.Get("kelvo files create-dnp")) + "\n");
}

struct UnknownCase {
  std::vector<std::string> args;
  std::string message;
  std::string group = "kelvo";  // the command whose help the error points to
};

void PrintTo(const UnknownCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class UnknownCommandTest : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownCommandTest, ReportsWordAndSuggestions) {
  CommandLine run(GetParam().args);
  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error(), GetParam().message);
  // An unknown command word prints no usage text, only a pointer to the help of the group where
  // the word was expected.
  EXPECT_EQ(run.err.str(), "Error: " + GetParam().message + "\nRun '" + GetParam().group +
                               " --help' for usage.\n");
  EXPECT_THAT(run.record.events, IsEmpty());
}

// Trace: in "--host version bogus", --host takes "version" as its value, so "bogus" is the first
// word the root must resolve. In "--verbose drives x y", --verbose is a switch, so "drives" is
// found and "x" is then unknown for it. Tabs and quotes in the word are escaped in the message.
INSTANTIATE_TEST_SUITE_P(
    Words, UnknownCommandTest,
    ::testing::Values(
        UnknownCase{{"bogus"}, "unknown command \"bogus\" for \"kelvo\""},
        UnknownCase{{"drive"},
                    "unknown command \"drive\" for \"kelvo\"\n\nDid you mean this?\n\tdrives\n"},
        // Prefix matches in the order the commands were added; the empty `streams` group and
        // the hidden command are never suggested, nor is `help`.
        UnknownCase{{"f"},
                    "unknown command \"f\" for \"kelvo\"\n\nDid you mean this?\n\tfiles\n\tfs\n"},
        UnknownCase{{"STRE"}, "unknown command \"STRE\" for \"kelvo\""},
        UnknownCase{{"hel"}, "unknown command \"hel\" for \"kelvo\""},
        UnknownCase{{"VERSON"},
                    "unknown command \"VERSON\" for \"kelvo\"\n\nDid you mean this?\n\tversion\n"},
        // Flag values are skipped while looking for the command word.
        UnknownCase{{"--host", "version", "bogus"}, "unknown command \"bogus\" for \"kelvo\""},
        UnknownCase{{"a\tb\"c"}, "unknown command \"a\\tb\\\"c\" for \"kelvo\""},
        // Below the top level, a group takes no arguments either.
        UnknownCase{{"drives", "lsit"},
                    "unknown command \"lsit\" for \"kelvo drives\"\n\nDid you mean this?\n\tlist\n",
                    "kelvo drives"},
        UnknownCase{
            {"drives", "mont", "8", "x"},
            "unknown command \"mont\" for \"kelvo drives\"\n\nDid you mean this?\n\tmount\n",
            "kelvo drives"},
        // A value that starts with "-" where a command is named.
        UnknownCase{{"-6 dB"}, "unknown command \"-6 dB\" for \"kelvo\""},
        UnknownCase{{"drives", "-9", "mount"},
                    "unknown command \"-9\" for \"kelvo drives\"",
                    "kelvo drives"},
        UnknownCase{{"--verbose", "drives", "x", "y"},
                    "unknown command \"x\" for \"kelvo drives\"",
                    "kelvo drives"}));

// Help comes before the argument rule and the pre-run hook, for the root, groups and any
// command given -h or --help.
TEST(HelpTest, ShownWithoutRunningAnything) {
  // None of these lines gets past the root: no words, a help switch, a switch alone, or "--"
  // turning "version" into an argument. The root has no handler here, so its help is shown.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--help"}, {"-h"}, {"--json"}, {"--", "version"}}) {
    CommandLine run(args);
    EXPECT_TRUE(run.status);
    EXPECT_EQ(run.out.str(), StandardHelpString(*run.root)) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err.str(), "");
    EXPECT_THAT(run.record.events, IsEmpty());
  }
  // A group without a handler shows its help whether or not --help is given.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"drives"}, {"drives", "--help"}}) {
    CommandLine run(args);
    EXPECT_TRUE(run.status);
    EXPECT_EQ(run.out.str(), StandardHelpString(run.Get("kelvo drives")));
    EXPECT_THAT(run.record.events, IsEmpty());
  }
  // mount needs two arguments and gets one, yet --help wins, because help is checked before the
  // argument rule.
  CommandLine leaf({"drives", "mount", "8", "--help"});
  EXPECT_TRUE(leaf.status);
  EXPECT_EQ(leaf.out.str(), StandardHelpString(leaf.Get("kelvo drives mount")));
  EXPECT_THAT(leaf.record.events, IsEmpty());
}

TEST(HelpTest, ReplacedRendererServesEveryCommand) {
  testing::Record record;
  auto root = testing::NewTestTree(&record);
  std::ostringstream out;
  std::ostringstream err;
  root->SetOutput(&out, &err);
  // The renderer is set on the root only, yet a descendant's help uses it.
  root->SetHelpFunc([](const Command& c, std::ostream& o) { o << "help of " << c.CommandPath(); });
  ASSERT_TRUE(Execute(*root, {"drives", "mount", "-h"}));
  EXPECT_EQ(out.str(), "help of kelvo drives mount");
}

TEST(HelpCommandTest, ShowsHelpOfTheNamedCommandAfterThePreRunHook) {
  CommandLine run({"help", "drives", "mount"});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.out.str(), StandardHelpString(run.Get("kelvo drives mount")));
  // The help command runs through the usual path, so the nearest pre-run hook fires for "kelvo
  // help". Its handler is not the tree's recorder, so no run event is logged.
  EXPECT_THAT(run.record.events, ElementsAre("pre-run kelvo help"));

  // With no topic, Find resolves the root and the handler prints the root's help.
  CommandLine root_help({"help"});
  EXPECT_EQ(root_help.out.str(), StandardHelpString(*root_help.root));
}

TEST(HelpCommandTest, UnknownTopicGoesToStandardError) {
  CommandLine run({"help", "bogus", "x"});
  // An unknown topic still returns success. The text on the error stream has no "Error:" prefix
  // and ends with the root's usage.
  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.err.str(), "Unknown help topic [`bogus` `x`]\n" + UsageString(*run.root));
}

// The root's --version switch runs the `version` command, with the other flags given.
TEST(VersionFlagTest, RunsTheVersionCommand) {
  // NewTestTree gives no --version switch, so each test root gets one added as a persistent flag.
  // Each line, including the explicit "--version=true", is redirected to `version`, whose hook and
  // handler both run.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--json", "--version"}, {"--version=true"}}) {
    testing::Record record;
    auto root = testing::NewTestTree(&record);
    root->AddPersistentFlag(BoolFlag("version", false, "Show the version"));
    std::ostringstream out;
    std::ostringstream err;
    root->SetOutput(&out, &err);
    ASSERT_TRUE(Execute(*root, args)) << ::testing::PrintToString(args);
    EXPECT_THAT(record.events, ElementsAre("pre-run kelvo version", "run kelvo version"));
  }
  testing::Record record;
  auto root = testing::NewTestTree(&record);
  root->AddPersistentFlag(BoolFlag("version", false, "Show the version"));
  std::ostringstream out;
  std::ostringstream err;
  root->SetOutput(&out, &err);
  // --help is read before the redirect, so the root's help is shown and nothing runs.
  ASSERT_TRUE(Execute(*root, {"--version", "--help"}));
  EXPECT_THAT(record.events, IsEmpty());
  EXPECT_EQ(out.str(), StandardHelpString(*root));
}

TEST(HelpCommandTest, IsListedByTheStandardUsageOnlyAndNeverSuggested) {
  CommandLine run({"--help"});
  // The help command appears in the root's help listing. IsAvailable is false for it, and the
  // "hel" case in UnknownCommandTest shows it is never offered as a suggestion.
  EXPECT_NE(run.out.str().find("\n  help        Help about any command\n"), std::string::npos);
  EXPECT_FALSE(run.root->FindChild("help")->IsAvailable());
}

}  // namespace
}  // namespace kelvo::cli
