/*
 * Checks that the generated pages agree with the programs' own tables. Covered are the header's
 * date and version; each runnable command's heading and its local flags on the page it belongs to;
 * the program page's global flags, sections and variables; the kelvo-sim page and help screen
 * built from FlagHelps; and that the parser knows the table's flags and no others. PagesByName
 * renders AllPages once into a map by name. CollectCommands walks the same command tree to decide
 * which page each command must appear on.
 */
#include "cmd/kelvo-manpages/pages.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo-sim/options.h"
#include "cmd/kelvo/root.h"
#include "internal/cli/command.h"
#include "internal/cli/roff.h"

namespace kelvo::manpages {
namespace {

// A fixed version and build time, so the expected date "2026-12-17" and source "kelvo 9.8.7" can
// be written out in the tests.
const cli::ManPageHeader kHeader = HeaderFor("9.8.7", "2026-12-17T10:20:30Z");

std::map<std::string, std::string> PagesByName() {
  std::map<std::string, std::string> pages;
  for (const cli::ManPage& page : AllPages(kHeader)) {
    // emplace reports false when a name is already in the map; the test then fails and the later
    // page is dropped.
    EXPECT_TRUE(pages.emplace(page.name, page.roff).second) << "two pages named " << page.name;
  }
  return pages;
}

// Every runnable command the help lists, with the page it must be on: the program's page for
// the commands without a group, the group's page for the rest.
void CollectCommands(const cli::Command& command, const std::string& page,
                     std::vector<std::pair<const cli::Command*, std::string>>& out) {
  // A command that is not available is skipped together with its whole subtree, because the
  // continue comes before the recursion.
  for (const auto& child : command.Commands()) {
    if (!child->IsAvailable()) continue;
    // Only a direct child of the root that has subcommands gets its own page, "kelvo-" plus its
    // name, e.g. drives becomes kelvo-drives. Deeper commands stay on the page of their ancestor
    // in the first level.
    const std::string child_page = command.Parent() == nullptr && child->HasAvailableSubCommands()
                                       ? "kelvo-" + child->Name()
                                       : page;
    // Every child is recursed into, but only runnable ones are recorded, so a group that merely
    // holds subcommands needs no heading of its own.
    if (child->Runnable()) out.emplace_back(child.get(), child_page);
    CollectCommands(*child, child_page, out);
  }
}

TEST(KelvoPagesTest, HeaderTakesTheBuildsDateAndVersion) {
  EXPECT_EQ(kHeader.date, "2026-12-17");
  EXPECT_EQ(kHeader.source, "kelvo 9.8.7");
  for (const auto& [name, roff] : PagesByName()) {
    // rfind with start 0 returns 0 only when the page begins with ".TH ".
    EXPECT_EQ(roff.rfind(".TH ", 0), 0u) << name;
    // The date and the source must stand next to each other, each quoted, as the header line gives
    // them.
    EXPECT_NE(roff.find("\"2026-12-17\" \"kelvo 9.8.7\""), std::string::npos) << name;
  }
}

TEST(KelvoPagesTest, EveryCommandAndItsFlagsAreOnItsPage) {
  const std::map<std::string, std::string> pages = PagesByName();
  ASSERT_TRUE(pages.count("kelvo"));
  ASSERT_TRUE(pages.count("kelvo-sim"));
  std::unique_ptr<cli::Command> root = app::NewRootCommand();
  std::vector<std::pair<const cli::Command*, std::string>> commands;
  CollectCommands(*root, "kelvo", commands);
  ASSERT_FALSE(commands.empty());
  for (const auto& [command, page_name] : commands) {
    SCOPED_TRACE(command->CommandPath());
    auto page = pages.find(page_name);
    ASSERT_NE(page, pages.end()) << "no page " << page_name;
    // The heading is matched exactly: .SS, the escaped command path in quotes, and a newline.
    const std::string heading = ".SS \"" + cli::RoffEscape(command->CommandPath()) + "\"\n";
    const size_t at = page->second.find(heading);
    ASSERT_NE(at, std::string::npos);
    // The section runs from the heading to the next ".S" after it, normally the next .SS or .SH.
    // When none follows, find gives npos, the length exceeds the page and substr takes the rest.
    const std::string section = page->second.substr(at, page->second.find(".S", at + 1) - at);
    for (const cli::Flag* flag : command->LocalFlags()) {
      // The help flag is left out of the check.
      if (flag->Name() == "help") continue;
      // A flag must appear in bold with its dashes escaped for roff, \fB\-\-NAME\fR, inside its
      // own command's section.
      EXPECT_NE(section.find("\\fB\\-\\-" + cli::RoffEscape(flag->Name()) + "\\fR"),
                std::string::npos)
          << "--" << flag->Name();
    }
  }
}

TEST(KelvoPagesTest, ProgramPageHasEveryGlobalFlagAndTheSectionsOfAnInstalledTool) {
  const std::string roff = PagesByName().at("kelvo");
  std::unique_ptr<cli::Command> root = app::NewRootCommand();
  // The root's flags are looked for anywhere on the program page.
  for (const cli::Flag* flag : root->AllFlags()) {
    EXPECT_NE(roff.find("\\fB\\-\\-" + cli::RoffEscape(flag->Name()) + "\\fR"), std::string::npos)
        << flag->Name();
  }
  for (const char* section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES",
                              ".SH EXIT STATUS", ".SH EXAMPLES", ".SH SEE ALSO"}) {
    EXPECT_NE(roff.find(section), std::string::npos) << section;
  }
  for (const char* variable : {"KELVO_HOST", "KELVO_PORT", "KELVO_FTP_PORT", "KELVO_PASSWORD",
                               "KELVO_DEVICE", "default_device", "[devices.NAME]"}) {
    // Both the variables and the configuration keys listed under FILES must appear bold, escaped
    // as roff escapes them.
    EXPECT_NE(roff.find(std::string("\\fB") + cli::RoffEscape(variable) + "\\fR"),
              std::string::npos)
        << variable;
  }
  // The SEE ALSO reference to kelvo-sim(1).
  EXPECT_NE(roff.find(".BR kelvo\\-sim (1)"), std::string::npos);
}

TEST(SimPageTest, EveryFlagOfTheTableIsInTheSynopsisAndTheOptions) {
  const std::string roff = SimPage(kHeader).roff;
  for (const simapp::FlagHelp& flag : simapp::FlagHelps()) {
    // The term of a flag is its bold name, a space and its italic value, e.g. \fB\-\-listen\fR
    // \fIADDR\fR.
    const std::string term =
        "\\fB" + cli::RoffEscape(flag.name) + "\\fR \\fI" + cli::RoffEscape(flag.value) + "\\fR";
    // In brackets, the term is the flag's part of the synopsis.
    EXPECT_NE(roff.find("[" + term + "]"), std::string::npos) << flag.name;
    // After .TP on a line of its own, the term is the flag's entry under OPTIONS.
    EXPECT_NE(roff.find(".TP\n" + term + "\n"), std::string::npos) << flag.name;
  }
  // The help entry is written as two bold words, "-h," and "--help".
  EXPECT_NE(roff.find("\\fB\\-h,\\fR \\fB\\-\\-help\\fR"), std::string::npos);
}

// The help screen is written from the same table as the page, every flag of it in one place.
TEST(SimPageTest, HelpScreenFromTheTable) {
  // The expected screen is spelled out in full, so any change to a help text, to the padding in
  // Usage or to the table's order needs this string changed too.
  EXPECT_EQ(
      simapp::Usage(),
      "kelvo-sim: a simulated C64 Ultimate for kelvo, with the device's REST and FTP services\n"
      "over a storage folder.\n"
      "\n"
      "Usage:\n"
      "  kelvo-sim [--listen ADDR] [--http-port N] [--ftp-port N] [--ident-port N|off]\n"
      "            [--root DIR] [--password PW] [--unique-id ID] [--firmware 3.14|3.15]\n"
      "            [--without PARTS] [--settings FILE] [--roms DIR]\n"
      "            [--throttle N] [--hold MS] [--trace ftp]\n"
      "\n"
      "Flags:\n"
      "  --listen ADDR     address the services listen on (default 127.0.0.1; 0.0.0.0 to be\n"
      "                    found by broadcasts)\n"
      "  --http-port N     REST service port (default 6464; 0 picks a free one)\n"
      "  --ftp-port N      FTP service port (default 21; 0 picks a free one)\n"
      "  --ident-port N    UDP port of the discovery (Ident) service; off switches it off\n"
      "                    (default 64 when run as root, else off; 0 picks a free one)\n"
      "  --root DIR        storage folder, created with USB0/ and SD/ when missing and kept\n"
      "                    on exit (default: a fresh temporary folder, removed on exit)\n"
      "  --password PW     network password (3 to 31 characters): REST requests need it in\n"
      "                    the X-Password header, FTP logins as their password\n"
      "  --unique-id ID    the device's unique id, up to 8 hex digits (default 5137A0; \"\" for\n"
      "                    none), to tell several simulators apart\n"
      "  --firmware V      firmware release to imitate, 3.14 or 3.15 (default 3.15): 3.14\n"
      "                    lacks machine:input and machine:menu_screen, the HTTP and FTP\n"
      "                    idle limits, the FTP session cap and the Track Twist setting,\n"
      "                    and cannot mount g64/g71\n"
      "  --without PARTS   answer as hardware without these parts, comma-separated:\n"
      "                    u64 (debug register, power-off, data streams, keyboard and\n"
      "                    joystick injection), sampler (MOD player), drive-b (a second\n"
      "                    drive), 1571-1581 (drive modes beyond the 1541)\n"
      "  --settings FILE   the device's settings (categories and items) from FILE, in the\n"
      "                    form of internal/sim/data/device-settings.json (default: an\n"
      "                    Ultimate 64-II / C64 Ultimate's)\n"
      "  --throttle N      for tests: each FTP data connection moves at most N bytes a second\n"
      "  --hold MS         for tests: the FTP greeting and the reply that ends a transfer go\n"
      "                    out MS milliseconds late\n"
      "  --trace ftp       for tests: print a line for each FTP connection and its end,\n"
      "                    command (the password masked), first data bytes and closed\n"
      "                    data connection\n"
      "  --roms DIR        your own C64 ROM images, read from DIR: kernal (8 KiB), basic\n"
      "                    (8 KiB) and chargen (4 KiB), each also as NAME.rom or NAME.bin.\n"
      "                    Memory reads then see BASIC, KERNAL, I/O and the character ROM\n"
      "                    as the processor port ($01) banks them; without them (the\n"
      "                    default: kelvo-sim ships no ROMs) they see RAM at $A000-$BFFF\n"
      "                    and $E000-$FFFF\n"
      "  -h, --help        show this help\n"
      "\n"
      "Stop it with Ctrl-C.\n");
}

TEST(SimPageTest, ParserAcceptsEveryFlagOfTheTableAndNoOther) {
  for (const simapp::FlagHelp& flag : simapp::FlagHelps()) {
    // A value that fails its check still shows the flag was known.
    Result<simapp::Options> parsed = simapp::ParseOptions({flag.name});
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "flag " + flag.name + " needs a value");
  }
  // The misspelt name is refused as unknown even though a value follows it.
  Result<simapp::Options> unknown = simapp::ParseOptions({"--lisen", "x"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown flag --lisen");
}

}  // namespace
}  // namespace kelvo::manpages
