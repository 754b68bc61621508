/*
 * Compares rendered man pages byte for byte on a small hand-built tree, and checks which commands
 * get pages and references on the shared test tree. The small tree covers the rules of the
 * renderer: hidden commands are left out, nested groups are flattened into their parent's page,
 * zero defaults are omitted, string defaults are quoted, and examples are lifted out of long
 * descriptions.
 */
#include "internal/cli/manpage.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cli/command.h"
#include "internal/cli/test_tree.h"

namespace kelvo::cli {
namespace {

// A fixed header, so the .TH line is identical on every run.
const ManPageHeader kHeader{"2026-12-17", "tool 1.2.3", "tool Manual"};

// A program with one group of two commands (one nested a level deeper), a hidden command, a
// command without a group and one global flag.
std::unique_ptr<Command> NewSmallTree() {
  auto root = std::make_unique<Command>(CommandDef{
      .use = "tool",
      .summary = "Controls the disks",
      .long_description = "tool controls the disks.\n\nExample:\n  tool disk mount 8 a.d64",
  });
  // Persistent, so it shows as a global flag on the group page and under OPTIONS on the root page.
  root->AddPersistentFlag(IntFlag("port", 80, "HTTP port"));
  Handler run = [](const Context&) {};
  root->AddCommand({.use = "version", .summary = "Show the version", .run = run});
  // It has no handler but has available subcommands, so disk is a group with its own page.
  Command& disk = root->AddCommand({.use = "disk", .summary = "Disk operations"});
  disk.AddCommand({
      .use = "mount <drive> <image> [--mode MODE]",
      .summary = "Mount an image",
      .long_description = "Mount an image.\n"
                          "\n"
                          "Modes: ro, rw\n"
                          "\n"
                          "Examples:\n"
                          "  tool disk mount 8 a.d64\n"
                          "  tool disk mount 9 b.d64 --mode ro",
      .args = ExactArgs(2),
      .flags = {StringFlag("mode", "rw", "Mount mode"), IntFlag("tracks", 0, "Tracks").Required()},
      .run = run,
  });
  // Hidden, so neither page mentions it.
  disk.AddCommand({.use = "secret", .summary = "Hidden", .run = run, .hidden = true});
  // A nested group, so it gets no page of its own and its load command appears on the disk page as
  // tool disk rom load.
  Command& rom = disk.AddCommand({.use = "rom", .summary = "ROM operations"});
  rom.AddCommand({.use = "load <file>", .summary = "Load a ROM", .args = ExactArgs(1), .run = run});
  return root;
}

TEST(GroupManPageTest, WholePage) {
  std::unique_ptr<Command> root = NewSmallTree();
  ManPage page = GroupManPage(*root->FindChild("disk"), kHeader);
  EXPECT_EQ(page.name, "tool-disk");
  // The description is the summary because disk has no long description. COMMANDS starts with
  // mount because disk itself has no handler. --help is left out, and the Examples block is moved
  // to EXAMPLES with its hyphens escaped.
  EXPECT_EQ(page.roff,
            ".TH \"TOOL-DISK\" 1 \"2026-12-17\" \"tool 1.2.3\" \"tool Manual\"\n"
            ".nh\n"
            ".ad l\n"
            ".SH NAME\n"
            "tool\\-disk \\- Disk operations\n"
            ".SH SYNOPSIS\n"
            "\\fBtool\\fR \\fBdisk\\fR \\fIcommand\\fR [\\fIflags\\fR]\n"
            ".SH DESCRIPTION\n"
            "Disk operations\n"
            ".SH COMMANDS\n"
            ".SS \"tool disk mount\"\n"
            "\\fBtool\\fR \\fBdisk\\fR \\fBmount\\fR \\fIdrive\\fR \\fIimage\\fR "
            "[\\fB\\-\\-mode\\fR \\fIMODE\\fR] [\\fIflags\\fR]\n"
            ".PP\n"
            "Mount an image.\n"
            ".PP\n"
            "Modes: ro, rw\n"
            ".PP\n"
            "Flags:\n"
            ".TP\n"
            "\\fB\\-\\-mode\\fR \\fIstring\\fR\n"
            "Mount mode (default \"rw\")\n"
            ".TP\n"
            "\\fB\\-\\-tracks\\fR \\fIint\\fR\n"
            "Tracks (required)\n"
            ".SS \"tool disk rom load\"\n"
            "\\fBtool\\fR \\fBdisk\\fR \\fBrom\\fR \\fBload\\fR \\fIfile\\fR [\\fIflags\\fR]\n"
            ".PP\n"
            "Load a ROM\n"
            ".SH GLOBAL FLAGS\n"
            "Every command accepts these flags, described in\n"
            ".BR tool (1).\n"
            ".TP\n"
            "\\fB\\-\\-port\\fR \\fIint\\fR\n"
            "HTTP port (default 80)\n"
            ".SH EXAMPLES\n"
            "Mount an image:\n"
            ".RS 4\n"
            ".nf\n"
            "tool disk mount 8 a.d64\n"
            "tool disk mount 9 b.d64 \\-\\-mode ro\n"
            ".fi\n"
            ".RE\n"
            ".SH SEE ALSO\n"
            ".BR tool (1)\n");
}

TEST(RootManPageTest, WholePage) {
  std::unique_ptr<Command> root = NewSmallTree();
  ManPage page = RootManPage(
      *root, kHeader,
      {{.title = "EXIT STATUS", .entries = {{"0", "Success."}, {"1", "Failure."}}},
       {.title = "ENVIRONMENT", .text = "Flags win.", .entries = {{"TOOL_PORT", "The port."}}}},
      {"tool-sim"});
  EXPECT_EQ(page.name, "tool");
  // Only version is under COMMANDS, and disk appears once as a group reference. From its examples,
  // only the first line of mount's reaches EXAMPLES, after the root's own.
  EXPECT_EQ(page.roff,
            ".TH \"TOOL\" 1 \"2026-12-17\" \"tool 1.2.3\" \"tool Manual\"\n"
            ".nh\n"
            ".ad l\n"
            ".SH NAME\n"
            "tool \\- Controls the disks\n"
            ".SH SYNOPSIS\n"
            "\\fBtool\\fR [\\fIflags\\fR] \\fIcommand\\fR [\\fIarguments\\fR]\n"
            ".SH DESCRIPTION\n"
            "tool controls the disks.\n"
            ".SH COMMANDS\n"
            ".SS \"tool version\"\n"
            "\\fBtool\\fR \\fBversion\\fR [\\fIflags\\fR]\n"
            ".PP\n"
            "Show the version\n"
            ".SH COMMAND GROUPS\n"
            "Each group of commands has a page of its own.\n"
            ".TP\n"
            ".BR tool\\-disk (1)\n"
            "Disk operations\n"
            ".SH OPTIONS\n"
            ".TP\n"
            "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
            "help for tool\n"
            ".TP\n"
            "\\fB\\-\\-port\\fR \\fIint\\fR\n"
            "HTTP port (default 80)\n"
            ".SH EXIT STATUS\n"
            ".TP\n"
            "\\fB0\\fR\n"
            "Success.\n"
            ".TP\n"
            "\\fB1\\fR\n"
            "Failure.\n"
            ".SH ENVIRONMENT\n"
            "Flags win.\n"
            ".TP\n"
            "\\fBTOOL_PORT\\fR\n"
            "The port.\n"
            ".SH EXAMPLES\n"
            "Controls the disks:\n"
            ".RS 4\n"
            ".nf\n"
            "tool disk mount 8 a.d64\n"
            ".fi\n"
            ".RE\n"
            ".PP\n"
            "Mount an image:\n"
            ".RS 4\n"
            ".nf\n"
            "tool disk mount 8 a.d64\n"
            ".fi\n"
            ".RE\n"
            ".SH SEE ALSO\n"
            ".BR tool\\-disk (1),\n"
            ".BR tool\\-sim (1)\n");
}

// On the parser's test tree: which commands get pages and what a page leaves out.
class ManPageTreeTest : public ::testing::Test {
 protected:
  // record_ is declared before root_, so it is constructed before the tree that is built with its
  // address and destroyed after it.
  ManPageTreeTest() : root_(testing::NewTestTree(&record_)) {}

  testing::Record record_;
  std::unique_ptr<Command> root_;
};

TEST_F(ManPageTreeTest, GroupsWithCommandsGetPages) {
  std::vector<std::string> names;
  for (const Command* group : ManPageGroups(*root_)) names.push_back(group->Name());
  // Not version (a command), streams (no commands yet) or the hidden request.
  EXPECT_EQ(names, (std::vector<std::string>{"drives", "files", "fs"}));
}

TEST_F(ManPageTreeTest, RootPageLeavesOutHiddenCommandsAndEmptyGroups) {
  const std::string roff = RootManPage(*root_, kHeader, {}, {}).roff;
  EXPECT_EQ(roff.find("__request"), std::string::npos);
  EXPECT_EQ(roff.find("streams"), std::string::npos);
  // Each group page is referenced in SEE ALSO, with the hyphen escaped as in the output.
  for (const char* page : {"kelvo\\-drives", "kelvo\\-files", "kelvo\\-fs"}) {
    EXPECT_NE(roff.find(std::string(".BR ") + page + " (1)\n"), std::string::npos) << page;
  }
}

TEST_F(ManPageTreeTest, GroupPageRefersToItsSiblingsNotItself) {
  const std::string roff = GroupManPage(*root_->FindChild("files"), kHeader).roff;
  // Everything from the SEE ALSO heading to the end of the page.
  const std::string see_also = roff.substr(roff.find(".SH SEE ALSO"));
  // The root page comes first, then the other groups, leaving out files itself.
  EXPECT_EQ(see_also,
            ".SH SEE ALSO\n.BR kelvo (1),\n.BR kelvo\\-drives (1),\n.BR kelvo\\-fs (1)\n");
}

TEST(SimpleManPageTest, NameSynopsisSectionsAndReferences) {
  ManPage page = SimpleManPage(
      "tool-sim", "a simulated disk", "tool-sim [--root DIR]", kHeader,
      {{.title = "OPTIONS",
        .entries = {{"--root DIR", "storage\nfolder"}, {"-h, --help", "show this help"}}}},
      {"tool"});
  // Only the first word of the use line is bold as the command; the bracketed option is styled as
  // in a use line.
  EXPECT_EQ(page.roff,
            ".TH \"TOOL-SIM\" 1 \"2026-12-17\" \"tool 1.2.3\" \"tool Manual\"\n"
            ".nh\n"
            ".ad l\n"
            ".SH NAME\n"
            "tool\\-sim \\- a simulated disk\n"
            ".SH SYNOPSIS\n"
            "\\fBtool\\-sim\\fR [\\fB\\-\\-root\\fR \\fIDIR\\fR]\n"
            ".SH OPTIONS\n"
            ".TP\n"
            "\\fB\\-\\-root\\fR \\fIDIR\\fR\n"
            "storage\n"
            "folder\n"
            ".TP\n"
            "\\fB\\-h,\\fR \\fB\\-\\-help\\fR\n"
            "show this help\n"
            ".SH SEE ALSO\n"
            ".BR tool (1)\n");
}

}  // namespace
}  // namespace kelvo::cli
