// Help screens: the styled screen on a pipe and on a terminal, the parser's standard help
// under --no-color, and the `help` command.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/screens.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

const std::string kRootScreen =
    std::string("CLI tool for controlling the Commodore C64 Ultimate\n\n") + kRootLong + "\n" +
    kRootScreenCommands;

// Bare kelvo, the three help spellings, and --json or --verbose with no command all print the
// plain root screen on standard output with status 0; --json does not turn help into JSON.
TEST(RootHelpTest, EveryWayOfAskingShowsTheSameScreen) {
  Sandbox sandbox;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--help"}, {"-h"}, {"help"}, {"--json", "--help"}, {"--verbose"}}) {
    RunResult run = sandbox.Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, kRootScreen) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err, "");
  }
}

// The sandbox's default run writes to a pipe, so escapes must be absent here whatever CLICOLOR
// says, and the text must still match the plain screen exactly.
TEST(RootHelpTest, NoEscapeSequencesOnAPipeEvenWhenColourIsForcedOff) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"--help"}, {.env = {{"CLICOLOR", "0"}}});
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out, kRootScreen);
}

// Removes only the colour sequences of the form ESC [ digits-and-semicolons m, so
// "\x1b[1;96mUsage:\x1b[0m" becomes "Usage:"; any other escape would be left in place and break
// the comparison with the plain screen.
std::string StripEscapes(const std::string& text) {
  return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// On a terminal the screen is styled. Stripping the colour sequences must give back exactly the
// plain screen, so styling may add escapes but never move or change a character.
TEST(RootHelpTest, StyledOnATerminal) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"--help"}, {.terminal = true});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "");
  // The styles wrap exactly the named pieces, padding included; nothing else changes.
  EXPECT_EQ(StripEscapes(run.out), kRootScreen);
  // Each piece pins one style and where it ends: bold bright blue for the title, bold cyan for
  // headings, bold green for command names, yellow for flags. The reset comes after the padding,
  // so "config" plus its nine spaces sits inside the style.
  for (const char* piece : {
           "\x1b[1;94mCLI tool for controlling the Commodore C64 Ultimate\x1b[0m\n\n",
           "\n\x1b[1;96mUsage:\x1b[0m\n  kelvo [flags]\n",
           "\n\x1b[1;96mAvailable Commands:\x1b[0m\n",
           "\n  \x1b[1;92mconfig         \x1b[0m  Manage kelvo configuration\n",
           "\n  \x1b[1;92mversion        \x1b[0m  Show version information\n",
           "\n\x1b[1;96mFlags:\x1b[0m\n",
           "\n\x1b[93m  -h, --help         \x1b[0m  help for kelvo\n",
           "\n\x1b[93m      --verbose      \x1b[0m  Enable verbose output\n",
       }) {
    EXPECT_NE(run.out.find(piece), std::string::npos)
        << "missing " << ::testing::PrintToString(piece) << " in\n"
        << run.out;
  }
  // Title, three sections, the root's 15 commands and nine flags: one reset per piece.
  size_t commands = 15;
  size_t resets = 0;
  // Counts every "\x1b[0m". With 15 commands the total is 1 + 3 + 15 + 9 = 28, so an extra or
  // missing style on any single piece changes the count.
  for (size_t at = run.out.find("\x1b[0m"); at != std::string::npos;
       at = run.out.find("\x1b[0m", at + 1)) {
    ++resets;
  }
  EXPECT_EQ(resets, 1 + 3 + commands + 9);
}

// --no-color wins even on a terminal and gives the parser's own layout: no title line, only the
// long description followed by the usage block. Plain --no-color with no command shows it too.
TEST(RootHelpTest, NoColorGivesTheParsersStandardHelp) {
  Sandbox sandbox;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--no-color", "--help"}, {"--no-color"}}) {
    RunResult run = sandbox.Run(args, {.terminal = true});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, std::string(kRootLong) + "\n" + kRootUsage);
  }
}

// The group name alone, its --help, and `help config` all give one screen. The flags are sorted by
// long name, so the local -h line falls between the styled --device line and the global flags
// spliced in after it.
TEST(GroupHelpTest, GroupAloneOrAskedForHelp) {
  const std::string screen = std::string(
                                 "Manage kelvo configuration\n"
                                 "\n"
                                 "View and manage the kelvo CLI configuration file.\n"
                                 "\n"
                                 "Usage:\n"
                                 "  kelvo config [flags]\n"
                                 "\n"
                                 "Available Commands:\n"
                                 "  init             Create default configuration file\n"
                                 "  set              Set a key of the configuration file\n"
                                 "  show             Show current configuration\n"
                                 "  unset            Remove a key from the configuration file\n"
                                 "  use              Make a named device the default\n"
                                 "\n"
                                 "Flags:\n") +
                             kStyledDeviceFlag + "  -h, --help           help for config\n" +
                             kStyledGlobalFlags +
                             "\n"
                             "Use \"kelvo config [command] --help\" for more information about "
                             "a command.\n";
  Sandbox sandbox;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"config"}, {"config", "--help"}, {"help", "config"}}) {
    RunResult run = sandbox.Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, screen) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err, "");
  }
}

// Names are in alphabetical order and padded to a single column. The longest name, load-rom-upload
// (15 characters), sets the width, so each description starts after the 17-character column.
TEST(GroupHelpTest, DrivesListsItsTenCommandsSortedAndPadded) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"drives", "--help"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            std::string("Floppy drive operations\n"
                        "\n"
                        "Manage floppy drives on the C64 Ultimate.\n"
                        "\n"
                        "Commands include mounting/unmounting disk images, resetting drives,\n"
                        "enabling/disabling drives, loading custom ROMs, and changing drive "
                        "modes.\n"
                        "\n"
                        "Usage:\n"
                        "  kelvo drives [flags]\n"
                        "\n"
                        "Available Commands:\n"
                        "  list             List all drives and mounted images\n"
                        "  load-rom         Load custom ROM from C64 Ultimate filesystem\n"
                        "  load-rom-upload  Upload and load custom ROM\n"
                        "  mount            Mount disk image from C64 Ultimate filesystem\n"
                        "  mount-upload     Upload and mount disk image\n"
                        "  off              Disable drive\n"
                        "  on               Enable drive\n"
                        "  reset            Reset drive\n"
                        "  set-mode         Set drive emulation mode\n"
                        "  unmount          Unmount disk from drive\n"
                        "\n"
                        "Flags:\n") +
                kStyledDeviceFlag + "  -h, --help           help for drives\n" +
                kStyledGlobalFlags +
                "\n"
                "Use \"kelvo drives [command] --help\" for more information about a command.\n");
}

// A stray argument after -h ("extra") does not cause an error; help is still shown. The `help
// config show` route gives the same screen as the flag.
TEST(LeafHelpTest, TitleDescriptionUsageAndFlags) {
  const std::string screen = std::string(
                                 "Show current configuration\n"
                                 "\n"
                                 "Display the current configuration settings being used.\n"
                                 "\n"
                                 "Usage:\n"
                                 "  kelvo config show [flags]\n"
                                 "\n"
                                 "Flags:\n") +
                             kStyledDeviceFlag + "  -h, --help           help for show\n" +
                             kStyledGlobalFlags;
  Sandbox sandbox;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"config", "show", "--help"},
                                             {"config", "show", "-h", "extra"},
                                             {"help", "config", "show"}}) {
    RunResult run = sandbox.Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, screen) << ::testing::PrintToString(args);
  }
}

// The local --mode and --type flags are merged into the global ones by name rather than listed
// apart. Types such as "string" and "int" share the padding set by the longest entry, "--device
// string".
TEST(LeafHelpTest, LocalFlagsSortAmongTheGlobalOnes) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"drives", "mount", "--help"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            "Mount disk image from C64 Ultimate filesystem\n"
            "\n"
            "Mount a disk image that is already on the C64 Ultimate filesystem.\n"
            "\n"
            "Drive: 8, 9, 10, 11\n"
            "Types: d64, g64, d71, g71, d81\n"
            "Modes: readwrite, readonly, unlinked\n"
            "\n"
            "Example:\n"
            "  kelvo drives mount 8 /usb0/games.d64 --mode readonly\n"
            "\n"
            "Usage:\n"
            "  kelvo drives mount <drive> <image> [--type TYPE] [--mode MODE] [flags]\n"
            "\n"
            "Flags:\n"
            "      --device string  Named device from the config file ([devices.NAME])\n"
            "  -h, --help           help for mount\n"
            "      --host string    C64 Ultimate hostname or IP address\n"
            "      --json           Output in JSON format\n"
            "      --mode string    Mount mode (readwrite, readonly, unlinked)\n"
            "      --no-color       Disable colored output\n"
            "      --port int       HTTP port (default 80)\n"
            "      --quiet          Show no progress line during transfers\n"
            "      --type string    Image type (d64, g64, d71, g71, d81)\n"
            "      --verbose        Enable verbose output\n");
}

// In the parser's standard form the local flag column is only as wide as the local flags: "-h,
// --help" plus three spaces. The global flags follow as a separate block from kGlobalFlagsUsage.
TEST(LeafHelpTest, NoColorGivesTheParsersStandardHelp) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"config", "show", "--help", "--no-color"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, std::string("Display the current configuration settings being used.\n"
                                 "\n"
                                 "Usage:\n"
                                 "  kelvo config show [flags]\n"
                                 "\n"
                                 "Flags:\n"
                                 "  -h, --help   help for show\n"
                                 "\n") +
                         kGlobalFlagsUsage);
}

// An unknown topic is not an error: standard output stays empty, the message and root usage go to
// standard error, and the status is still 0.
TEST(HelpCommandTest, UnknownTopicPrintsRootUsageOnStandardErrorWithStatusZero) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"help", "bogus"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string("Unknown help topic [`bogus`]\n") + kRootUsage);

  // Each remaining argument is quoted in backquotes inside one pair of brackets; a word containing
  // a space stays one item. Only the first line is checked here.
  run = sandbox.Run({"help", "bogus", "more words"});
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Unknown help topic [`bogus` `more words`]");
}

// A config that is not valid TOML (an unclosed array) makes even `help config` fail with status 1
// and nothing on standard output. This shows that loading the configuration runs before help is
// printed.
TEST(HelpCommandTest, RunsThePreRunHookFirst) {
  Sandbox sandbox;
  sandbox.home().WriteFile(".config/kelvo/config.toml", "port = [\n");
  RunResult run = sandbox.Run({"help", "config"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.out, "");
  // rfind with start position 0 can only match at the very beginning, so this checks that standard
  // error starts with the prefix.
  EXPECT_EQ(run.err.rfind("Error loading config: ", 0), 0u) << run;
}

}  // namespace
}  // namespace kelvo::testing
