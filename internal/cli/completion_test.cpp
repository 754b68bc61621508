#include "internal/cli/completion.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/cli/command.h"
#include "internal/cli/execute.h"
#include "internal/cli/parse.h"
#include "internal/cli/usage.h"

namespace kelvo::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A tree shaped like the program's, with the value completions its commands declare.
struct Tree {
  Tree() : root(std::make_unique<Command>(CommandDef{.use = "kelvo", .summary = "Root"})) {
    root->AddPersistentFlag(StringFlag("host", "", "Host name"));
    root->AddPersistentFlag(IntFlag("port", 80, "HTTP port"));
    root->AddPersistentFlag(BoolFlag("json", false, "Output in JSON format"));
    root->SetPersistentPreRun(
        [this](const Context& ctx) { events.push_back("pre-run " + ctx.command().CommandPath()); });
    Handler run = [this](const Context& ctx) {
      events.push_back("run " + ctx.command().CommandPath());
    };
    ValueCompletion drive = Choices({"8", "9", "10", "11"});

    root->AddCommand({.use = "version", .summary = "Show version information", .run = run});
    Command& drives = root->AddCommand({.use = "drives", .summary = "Floppy drive operations"});
    drives.AddCommand({.use = "list", .summary = "List all drives", .run = run});
    FlagDef type = StringFlag("type", "", "Image type");
    type.completion = Choices({"d64", "g64", "d71", "g71", "d81"});
    FlagDef mode = StringFlag("mode", "", "Mount mode");
    mode.completion = Choices({"readwrite", "readonly", "unlinked"});
    drives.AddCommand({.use = "mount <drive> <image>",
                       .summary = "Mount disk image",
                       .args = ExactArgs(2),
                       .arg_completions = {drive, {}},
                       .flags = {type, mode},
                       .run = run});
    drives.AddCommand({.use = "mount-upload <drive> <local-file>",
                       .summary = "Upload and mount disk image",
                       .args = ExactArgs(2),
                       .arg_completions = {drive, LocalFiles()},
                       .run = run});
    drives.AddCommand({.use = "set-mode <drive> <mode>",
                       .summary = "Set drive emulation mode",
                       .args = ExactArgs(2),
                       .arg_completions = {drive, Choices({"1541", "1571", "1581"})},
                       .run = run});
    Command& fs = root->AddCommand({.use = "fs", .summary = "Filesystem operations"});
    // A device path: what is in the folder the word names, folders with a "/"; a word that
    // cannot be one is left to the shell as a local file.
    auto paths = [](const std::vector<std::string>&,
                    std::string_view word) -> std::optional<std::vector<std::string>> {
      if (!word.starts_with('/')) return std::nullopt;
      return std::vector<std::string>{std::string(word) + "0/", std::string(word) + "1.prg"};
    };
    fs.AddCommand({.use = "ls [path]",
                   .summary = "List",
                   .args = MaximumNArgs(1),
                   .arg_completions = {Searched(paths)},
                   .run = run});
    fs.AddCommand({.use = "volume <level>",
                   .summary = "Values that start with a dash",
                   .args = ExactArgs(1),
                   .arg_completions = {Choices({"-6 dB", "0 dB", "+6 dB"})},
                   .run = run});
    fs.AddCommand({.use = "upload <local-path> <remote-path>",
                   .summary = "Upload file",
                   .args = ExactArgs(2),
                   .arg_completions = {LocalFiles()},
                   .run = run});
    root->AddCommand({.use = "streams", .summary = "A group without commands yet"});
    root->AddCommand({.use = "secret", .summary = "Hidden", .run = run, .hidden = true});
    AddCompletionCommands(*root);
    AddHelpCommand(*root);
    root->SetOutput(&out, &err);
  }

  std::vector<std::string> events;
  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<Command> root;
};

std::vector<std::string> Values(const Completions& completions) {
  std::vector<std::string> values;
  for (const Candidate& c : completions.candidates) values.push_back(c.value);
  return values;
}

struct CompleteCase {
  std::vector<std::string> words;  // after the program name; the last is being completed
  std::vector<std::string> values;
  int directive = kDirectiveCandidatesOnly;
};

void PrintTo(const CompleteCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.words); }

class CompleteTest : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteTest, OffersWhatMayStandThere) {
  const CompleteCase& c = GetParam();
  Tree tree;
  Completions got = Complete(*tree.root, c.words);
  EXPECT_THAT(Values(got), ElementsAreArray(c.values));
  EXPECT_EQ(got.directive, c.directive);
  EXPECT_THAT(tree.events, IsEmpty());
}

constexpr int kFiles = kDirectiveLocalFiles;

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CompleteTest,
    ::testing::Values(
        // Names at each level: available commands only (no hidden ones, no empty groups,
        // not the request itself); `help` at the root.
        CompleteCase{{""}, {"completion", "drives", "fs", "help", "version"}},
        CompleteCase{{}, {"completion", "drives", "fs", "help", "version"}},
        CompleteCase{{"d"}, {"drives"}}, CompleteCase{{"se"}, {}}, CompleteCase{{"__"}, {}},
        CompleteCase{{"drives", ""}, {"list", "mount", "mount-upload", "set-mode"}},
        CompleteCase{{"drives", "mo"}, {"mount", "mount-upload"}},
        CompleteCase{{"completion", ""}, {"bash", "fish", "powershell", "zsh"}},
        CompleteCase{{"streams", ""}, {}},
        // Global flags and their values before the command words.
        CompleteCase{{"--json", "drives", "l"}, {"list"}},
        CompleteCase{{"--host", "drives", ""}, {"completion", "drives", "fs", "help", "version"}},
        CompleteCase{{"--port", ""}, {}},
        // Nothing after a word that names no command.
        CompleteCase{{"bogus", ""}, {}}, CompleteCase{{"drives", "bogus", ""}, {}},
        // Declared values by argument position; flags and their values are not arguments.
        CompleteCase{{"drives", "mount", ""}, {"8", "9", "10", "11"}},
        CompleteCase{{"drives", "mount", "1"}, {"10", "11"}},
        CompleteCase{{"drives", "mount", "--type", "d64", ""}, {"8", "9", "10", "11"}},
        CompleteCase{{"drives", "mount", "--json", ""}, {"8", "9", "10", "11"}},
        CompleteCase{{"drives", "mount", "8", ""}, {}},
        CompleteCase{{"drives", "mount", "8", "/a.d64", ""}, {}},
        CompleteCase{{"drives", "set-mode", "9", ""}, {"1541", "1571", "1581"}},
        CompleteCase{{"drives", "set-mode", "9", "157"}, {"1571"}},
        CompleteCase{{"drives", "set-mode", "9", "1541", ""}, {}},
        // A device path is what the search finds; a word that is none, a local file.
        CompleteCase{{"fs", "ls", "/US"}, {"/US0/", "/US1.prg"}},
        CompleteCase{{"fs", "ls", "ga"}, {}, kFiles},
        // Nothing past the last argument.
        CompleteCase{{"fs", "ls", "/a", ""}, {}},
        // Local files: the shell completes them.
        CompleteCase{{"drives", "mount-upload", "8", ""}, {}, kFiles},
        CompleteCase{{"drives", "mount-upload", "8", "ga"}, {}, kFiles},
        CompleteCase{{"fs", "upload", ""}, {}, kFiles},
        CompleteCase{{"fs", "upload", "game.d64", ""}, {}},
        // Flag values, as the next word or after "=".
        CompleteCase{{"drives", "mount", "--type", ""}, {"d64", "g64", "d71", "g71", "d81"}},
        CompleteCase{{"drives", "mount", "8", "--mode", "read"}, {"readwrite", "readonly"}},
        CompleteCase{{"drives", "mount", "--mode=read"}, {"--mode=readwrite", "--mode=readonly"}},
        CompleteCase{{"drives", "mount", "--mode="},
                     {"--mode=readwrite", "--mode=readonly", "--mode=unlinked"}},
        CompleteCase{{"drives", "mount", "--host", ""}, {}},
        CompleteCase{{"drives", "mount", "--json="}, {}},
        // Flag names after "-": the command's own and the global ones, not those given.
        CompleteCase{{"drives", "mount", "-"},
                     {"--help", "--host", "--json", "--mode", "--port", "--type"}},
        CompleteCase{{"drives", "mount", "8", "--type=d64", "--"},
                     {"--help", "--host", "--json", "--mode", "--port"}},
        CompleteCase{{"--json", "drives", "mount", "--j"}, {}},
        CompleteCase{{"drives", "--"}, {"--help", "--host", "--json", "--port"}},
        CompleteCase{{"completion", "zsh", "--n"}, {"--no-descriptions"}},
        // After "--" a word that starts with "-" is an argument.
        CompleteCase{{"drives", "mount", "--", "-"}, {}},
        CompleteCase{{"fs", "volume", "--", "-"}, {"-6 dB"}},
        // Values that start with "-": offered with the flags after a lone "-", alone once
        // the word can be no flag; and they count as arguments.
        CompleteCase{{"fs", "volume", "-"}, {"--help", "--host", "--json", "--port", "-6 dB"}},
        CompleteCase{{"fs", "volume", "-6"}, {"-6 dB"}},
        CompleteCase{{"fs", "volume", "-6 dB", ""}, {}},
        CompleteCase{{"drives", "set-mode", "-9", "15"}, {"1541", "1571", "1581"}},
        // The arguments of `help` name a command.
        CompleteCase{{"help", ""}, {"completion", "drives", "fs", "version"}},
        CompleteCase{{"help", "drives", "m"}, {"mount", "mount-upload"}},
        CompleteCase{{"help", "bogus", ""}, {}}));

TEST(CompleteTest, DescribesCommandsAndFlags) {
  Tree tree;
  Completions commands = Complete(*tree.root, {"drives", "s"});
  ASSERT_EQ(commands.candidates.size(), 1u);
  EXPECT_EQ(commands.candidates[0].description, "Set drive emulation mode");
  Completions flags = Complete(*tree.root, {"drives", "mount", "--m"});
  ASSERT_EQ(flags.candidates.size(), 1u);
  EXPECT_EQ(flags.candidates[0].description, "Mount mode");
}

// Device names live in a file that may change between two presses of Tab: they are looked
// up at each request, and a flag that may be given again is offered again.
TEST(CompleteTest, LooksUpWordsWhenAsked) {
  Command root(CommandDef{.use = "kelvo"});
  std::vector<std::string> names = {"lab", "living-room"};
  int lookups = 0;
  FlagDef device = StringFlag("device", "", "Named device");
  device.completion = LookedUp([&] {
    ++lookups;
    return names;
  });
  root.AddPersistentFlag(device);
  root.AddCommand({.use = "discover",
                   .flags = {StringArrayFlag("address", "Where to ask")},
                   .run = [](const Context&) {}});
  auto values = [](const Completions& got) {
    std::vector<std::string> out;
    for (const Candidate& candidate : got.candidates) out.push_back(candidate.value);
    return out;
  };
  EXPECT_THAT(values(Complete(root, {"--device", "l"})), ElementsAre("lab", "living-room"));
  EXPECT_THAT(values(Complete(root, {"discover", "--device=li"})),
              ElementsAre("--device=living-room"));
  names = {"attic"};
  EXPECT_THAT(values(Complete(root, {"--device", ""})), ElementsAre("attic"));
  EXPECT_EQ(lookups, 3);
  EXPECT_THAT(values(Complete(root, {"discover", "--address", "a", "--ad"})),
              ElementsAre("--address"));
}

TEST(FormatCompletionsTest, OneLinePerCandidateThenTheDirective) {
  EXPECT_EQ(FormatCompletions({}), ":0\n");
  EXPECT_EQ(FormatCompletions({{{"mount", "Mount\tdisk\nimage"}, {"8", ""}}, kFiles}),
            "mount\tMount disk image\n8\n:4\n");
}

// The request through dispatch, as the scripts send it.
TEST(CompleteRequestTest, AnswersWithoutThePreRunHook) {
  Tree tree;
  ASSERT_TRUE(Execute(*tree.root, {"__complete", "drives", "mount", "--mode", ""}));
  EXPECT_EQ(tree.out.str(), "readwrite\nreadonly\nunlinked\n:0\n");
  EXPECT_EQ(tree.err.str(), "");
  // The root's hook would load the settings, which completion neither needs nor may fail on.
  EXPECT_THAT(tree.events, IsEmpty());
}

TEST(CompleteRequestTest, FlagsAndHelpWordsAreCompletedNotObeyed) {
  Tree tree;
  ASSERT_TRUE(Execute(*tree.root, {"__complete", "drives", "--help", "-"}));
  EXPECT_EQ(tree.out.str(),
            "--host\tHost name\n--json\tOutput in JSON format\n--port\tHTTP port\n:0\n");
}

TEST(CompleteRequestTest, HiddenFromHelpAndSuggestions) {
  Tree tree;
  EXPECT_THAT(UsageString(*tree.root), Not(HasSubstr("__complete")));
  EXPECT_THAT(SuggestionsFor(*tree.root, "__complet"), IsEmpty());
  EXPECT_THAT(SuggestionsFor(*tree.root, "compl"), ElementsAre("completion"));
}

struct ShellCase {
  std::string shell;
  std::string descriptions_on;  // how the script says it shows descriptions
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.shell; }

class CompletionScriptTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(CompletionScriptTest, CallsBackIntoTheProgram) {
  const ShellCase& c = GetParam();
  Tree plain;
  ASSERT_TRUE(Execute(*plain.root, {"completion", c.shell}));
  // Like every command but the request, it runs the root's hook.
  EXPECT_THAT(plain.events, ElementsAre("pre-run kelvo completion " + c.shell));
  EXPECT_THAT(plain.out.str(), HasSubstr("kelvo"));
  EXPECT_THAT(plain.out.str(), HasSubstr("__complete"));
  EXPECT_THAT(plain.out.str(), HasSubstr(c.descriptions_on + "1"));

  Tree bare;
  ASSERT_TRUE(Execute(*bare.root, {"completion", c.shell, "--no-descriptions"}));
  EXPECT_THAT(bare.out.str(), HasSubstr(c.descriptions_on + "0"));
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionScriptTest,
                         ::testing::Values(ShellCase{"bash", "local descriptions="},
                                           ShellCase{"zsh", "local descriptions="},
                                           ShellCase{"fish", "set -l descriptions "},
                                           ShellCase{"powershell", "$Descriptions = "}));

}  // namespace
}  // namespace kelvo::cli
