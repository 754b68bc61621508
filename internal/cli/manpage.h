#pragma once

// Manual pages (man(7) roff) written from the command tree, so that they say what the help
// says: a page for the program and one for each command group, with every command, its
// use line, description, flags and examples.

#include <string>
#include <vector>

namespace kelvo::cli {

class Command;

// The page's header line: the date and the source ("kelvo 0.1.0") it documents.
struct ManPageHeader {
  std::string date;    // YYYY-MM-DD
  std::string source;  // the program and its version
  std::string manual;  // the title of the manual, e.g. "kelvo Manual"
};

// A term and its text, as in a list of environment variables or exit statuses. The term's
// first word and its options are set in bold, other words in italic ("--root DIR"); both
// are plain text.
struct ManEntry {
  std::string term = {};
  std::string text = {};
};

// A section the tree does not know (environment, files, exit statuses): plain text, then
// its entries.
struct ManSection {
  std::string title = {};  // upper case, as manual pages have them: "ENVIRONMENT"
  std::string text = {};
  std::vector<ManEntry> entries = {};
};

struct ManPage {
  std::string name;  // "kelvo-drives"; the file is name + ".1"
  std::string roff;
};

// The commands below the root that get a page of their own: the available ones that have
// available subcommands, in the order they were added.
std::vector<const Command*> ManPageGroups(const Command& root);

// The page of a group: its description, each command below it (nested groups' commands
// too) with use line, description and flags, the inherited global flags, the examples
// of the commands' help texts, and references to the program's page and its siblings.
ManPage GroupManPage(const Command& group, const ManPageHeader& header);

// The program's page: the root's description, the commands without a group, the groups
// (each referring to its page), every global flag, then `sections` and the examples (the
// first of each group and every one of the commands without a group). `see_also` names
// further pages ("kelvo-sim") beside those of the groups.
ManPage RootManPage(const Command& root, const ManPageHeader& header,
                    const std::vector<ManSection>& sections,
                    const std::vector<std::string>& see_also);

// A page from sections alone, for a program without a command tree: NAME from `name` and
// `summary`, SYNOPSIS from `use_line` (styled as a use line), then `sections` and SEE ALSO.
ManPage SimpleManPage(const std::string& name, const std::string& summary,
                      const std::string& use_line, const ManPageHeader& header,
                      const std::vector<ManSection>& sections,
                      const std::vector<std::string>& see_also);

}  // namespace kelvo::cli
