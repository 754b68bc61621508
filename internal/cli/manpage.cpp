/*
 * Renders man(7) roff pages from the command tree: one for the root, one for each root child with
 * available subcommands, and a plain page for a program without a tree. Each page starts with
 * PageStart's header and NAME, then appends sections built by small helpers that return strings.
 * CommandSections walks the tree depth first and, on the way, collects each command's examples
 * into a vector that ExamplesSection prints at the end. Flags are rendered from their FlagDef by
 * FlagTerm and FlagText, and help texts by RenderHelpText, which separates a body from its
 * examples.
 */
#include "internal/cli/manpage.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "internal/cli/command.h"
#include "internal/cli/quote.h"
#include "internal/cli/roff.h"

namespace kelvo::cli {
namespace {

// A command's examples under the summary that introduces them.
struct ManExample {
  // The command's summary, printed before the block with a colon.
  std::string title;
  std::vector<std::string> lines;
};

std::string PageName(const Command& command) {
  std::string name = command.CommandPath();
  // Turns a command path into a page name: "tool disk" gives "tool-disk", the file name without
  // .1.
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

size_t WordCount(const std::string& text) {
  // Counts words by single spaces, so "tool disk mount" gives 3. RoffUseLine receives it as the
  // number of leading words that make up the command path.
  return static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
}

std::string PageStart(const std::string& name, const std::string& summary,
                      const ManPageHeader& header) {
  std::string title = name;
  for (char& c : title) {
    // ASCII upper case for the .TH title; other bytes pass through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // No hyphenation and a ragged right edge: the pages hold paths, options and command
  // lines, which must stay whole to be copied.
  return fmt::format(".TH \"{}\" 1 \"{}\" \"{}\" \"{}\"\n.nh\n.ad l\n.SH NAME\n{} \\- {}\n", title,
                     header.date, header.source, header.manual, RoffEscape(name),
                     RoffEscape(summary));
}

std::string FlagTerm(const Flag& flag) {
  std::string term;
  if (flag.def().shorthand != 0) {
    // A shorthand, when set, comes first as "-h, ", followed by the long form and, for
    // non-switches, the type in italics.
    term = "\\fB\\-" + RoffEscape(std::string(1, flag.def().shorthand)) + "\\fR, ";
  }
  term += "\\fB\\-\\-" + RoffEscape(flag.Name()) + "\\fR";
  if (!flag.TypeName().empty()) term += " \\fI" + RoffEscape(flag.TypeName()) + "\\fR";
  return term;
}

std::string FlagText(const Flag& flag) {
  const FlagDef& def = flag.def();
  std::string text = def.usage;
  if (def.required) text += " (required)";
  // Zero defaults are omitted. String defaults are quoted so that spaces and the value's bounds
  // stay visible, as in (default "rw").
  if (!flag.DefaultIsZero()) {
    text += fmt::format(" (default {})", flag.Type() == FlagType::kString ? Quote(def.default_text)
                                                                          : def.default_text);
  }
  // The values a flag takes, unless its help names them all already.
  const std::vector<std::string>& choices = def.completion.choices;
  // This is a substring test: a choice counts as named if it appears anywhere in the usage text,
  // and a single unnamed choice is enough to list them all.
  if (def.completion.kind == ValueCompletion::Kind::kChoices && !choices.empty() &&
      !std::all_of(choices.begin(), choices.end(), [&](const std::string& choice) {
        return def.usage.find(choice) != std::string::npos;
      })) {
    text += fmt::format(" (one of: {})", fmt::join(choices, ", "));
  }
  return RoffFill(text);
}

// The flags as a tagged list; a command's own --help is left out unless `with_help`.
std::string FlagList(const std::vector<const Flag*>& flags, bool with_help) {
  std::string out;
  for (const Flag* flag : flags) {
    // Matched by name only, so a flag named help on any command is skipped.
    if (flag->Name() == "help" && !with_help) continue;
    out += ".TP\n" + FlagTerm(*flag) + "\n" + FlagText(*flag) + "\n";
  }
  return out;
}

std::string HelpSource(const Command& command) {
  // Falls back to the summary, so every section has some body text.
  return command.LongDescription().empty() ? command.Summary() : command.LongDescription();
}

// A subsection for a runnable command: its use line, description and own flags.
std::string CommandSection(const Command& command, std::vector<ManExample>& examples) {
  std::string out = ".SS \"" + RoffEscape(command.CommandPath()) + "\"\n";
  out += RoffUseLine(command.UseLine(), WordCount(command.CommandPath())) + "\n";
  RoffHelpText help = RenderHelpText(HelpSource(command));
  if (!help.body.empty()) out += ".PP\n" + help.body;
  const std::string flags = FlagList(command.LocalFlags(), /*with_help=*/false);
  if (!flags.empty()) out += ".PP\nFlags:\n" + flags;
  // Examples are collected here, not printed; the caller prints them all in one EXAMPLES section
  // at the end of the page.
  if (!help.examples.empty()) examples.push_back({command.Summary(), std::move(help.examples)});
  return out;
}

// The sections of every available runnable command at or below `command`, depth first in
// name order.
std::string CommandSections(const Command& command, std::vector<ManExample>& examples) {
  std::string out;
  // A command without a handler contributes only its children.
  if (command.Runnable()) out += CommandSection(command, examples);
  for (const Command* child : command.SortedCommands()) {
    // An unavailable child is skipped together with its whole subtree, and nested groups are
    // flattened into the same output.
    if (child->IsAvailable()) out += CommandSections(*child, examples);
  }
  return out;
}

std::string ExamplesSection(const std::vector<ManExample>& examples) {
  if (examples.empty()) return "";
  std::string out = ".SH EXAMPLES\n";
  for (size_t i = 0; i < examples.size(); ++i) {
    // .PP separates consecutive example blocks but not the first one from the heading.
    if (i > 0) out += ".PP\n";
    out += RoffEscape(examples[i].title) + ":\n" + RoffLiteral(examples[i].lines);
  }
  return out;
}

std::string SeeAlso(const std::vector<std::string>& pages) {
  if (pages.empty()) return "";
  std::string out = ".SH SEE ALSO\n";
  for (size_t i = 0; i < pages.size(); ++i) {
    // A comma follows every reference except the last.
    out += ".BR " + RoffEscape(pages[i]) + (i + 1 < pages.size() ? " (1),\n" : " (1)\n");
  }
  return out;
}

// The first word and options in bold, other words (values) in italic: "-h, --help",
// "--root DIR", "KELVO_HOST".
std::string EntryTerm(std::string_view term) {
  std::string out;
  bool first = true;
  while (!term.empty()) {
    const size_t blank = term.find(' ');
    const std::string_view word = term.substr(0, blank);
    // Drops the word and the blank after it; when no blank is left, the rest is the last word.
    term.remove_prefix(blank == std::string_view::npos ? term.size() : blank + 1);
    // Runs of spaces produce empty words, which are skipped.
    if (word.empty()) continue;
    if (!out.empty()) out += ' ';
    // For "--root DIR", --root is bold because it is first and starts with '-', and DIR is italic.
    const bool bold = first || word.front() == '-';
    out += (bold ? "\\fB" : "\\fI") + RoffEscape(word) + "\\fR";
    first = false;
  }
  return out;
}

std::string Sections(const std::vector<ManSection>& sections) {
  std::string out;
  for (const ManSection& section : sections) {
    // The title is written as given, without escaping.
    out += ".SH " + section.title + "\n";
    // Only the body is used; any examples the help renderer separates out are dropped here.
    if (!section.text.empty()) out += RenderHelpText(section.text).body;
    for (const ManEntry& entry : section.entries) {
      out += ".TP\n" + EntryTerm(entry.term) + "\n" + RoffFill(entry.text) + "\n";
    }
  }
  return out;
}

}  // namespace

std::vector<const Command*> ManPageGroups(const Command& root) {
  std::vector<const Command*> groups;
  for (const auto& child : root.Commands()) {
    // Only direct children of the root are considered, so a nested group gets no page and its
    // commands appear on its parent's page.
    if (child->IsAvailable() && child->HasAvailableSubCommands()) groups.push_back(child.get());
  }
  return groups;
}

ManPage GroupManPage(const Command& group, const ManPageHeader& header) {
  ManPage page{PageName(group), {}};
  std::string& out = page.roff;
  out = PageStart(page.name, group.Summary(), header);
  out += ".SH SYNOPSIS\n" +
         RoffUseLine(group.CommandPath() + " <command> [flags]", WordCount(group.CommandPath())) +
         "\n";
  std::vector<ManExample> examples;
  RoffHelpText help = RenderHelpText(HelpSource(group));
  out += ".SH DESCRIPTION\n" + help.body;
  // The group's own examples are pushed first, so they lead the EXAMPLES section.
  if (!help.examples.empty()) examples.push_back({group.Summary(), std::move(help.examples)});
  // A group that runs a handler of its own comes first.
  out += ".SH COMMANDS\n" + CommandSections(group, examples);
  // Only inherited flags go here; each command's local flags are listed in its own section.
  const std::string global = FlagList(group.InheritedFlags(), /*with_help=*/false);
  if (!global.empty()) {
    out += ".SH GLOBAL FLAGS\nEvery command accepts these flags, described in\n.BR " +
           RoffEscape(PageName(group.Root())) + " (1).\n" + global;
  }
  out += ExamplesSection(examples);
  // The program's page comes first, then the sibling groups in ManPageGroups order, leaving out
  // this group.
  std::vector<std::string> see_also = {PageName(group.Root())};
  for (const Command* other : ManPageGroups(group.Root())) {
    if (other != &group) see_also.push_back(PageName(*other));
  }
  out += SeeAlso(see_also);
  return page;
}

ManPage RootManPage(const Command& root, const ManPageHeader& header,
                    const std::vector<ManSection>& sections,
                    const std::vector<std::string>& see_also) {
  ManPage page{PageName(root), {}};
  std::string& out = page.roff;
  out = PageStart(page.name, root.Summary(), header);
  out += ".SH SYNOPSIS\n" + RoffUseLine(root.Name() + " [flags] <command> [arguments]", 1) + "\n";
  std::vector<ManExample> examples;
  RoffHelpText help = RenderHelpText(HelpSource(root));
  out += ".SH DESCRIPTION\n" + help.body;
  if (!help.examples.empty()) examples.push_back({root.Summary(), std::move(help.examples)});

  const std::vector<const Command*> groups = ManPageGroups(root);
  std::string commands;
  std::string group_list;
  for (const Command* child : root.SortedCommands()) {
    if (!child->IsAvailable()) continue;
    // Children that are not groups are described in full here, while groups only get a reference.
    if (std::find(groups.begin(), groups.end(), child) == groups.end()) {
      commands += CommandSection(*child, examples);
      continue;
    }
    group_list +=
        ".TP\n.BR " + RoffEscape(PageName(*child)) + " (1)\n" + RoffEscape(child->Summary()) + "\n";
    // The program's page shows the first example of each group; the group's page has all.
    std::vector<ManExample> group_examples;
    // The rendered text is discarded; the walk runs only to collect the group's examples in the
    // order its own page shows them.
    CommandSections(*child, group_examples);
    if (!group_examples.empty()) {
      // Takes only the first line of the first command's examples. lines is never empty, because a
      // ManExample is pushed only when its help text had examples.
      examples.push_back({group_examples.front().title, {group_examples.front().lines.front()}});
    }
  }
  if (!commands.empty()) out += ".SH COMMANDS\n" + commands;
  if (!group_list.empty()) {
    out += ".SH COMMAND GROUPS\nEach group of commands has a page of its own.\n" + group_list;
  }
  // Unlike the command sections, this list keeps --help.
  out += ".SH OPTIONS\n" + FlagList(root.AllFlags(), /*with_help=*/true);
  out += Sections(sections);
  out += ExamplesSection(examples);
  std::vector<std::string> pages;
  for (const Command* group : groups) pages.push_back(PageName(*group));
  // Group pages come first, then the caller's references, in that order.
  pages.insert(pages.end(), see_also.begin(), see_also.end());
  out += SeeAlso(pages);
  return page;
}

ManPage SimpleManPage(const std::string& name, const std::string& summary,
                      const std::string& use_line, const ManPageHeader& header,
                      const std::vector<ManSection>& sections,
                      const std::vector<std::string>& see_also) {
  ManPage page{name, PageStart(name, summary, header)};
  // A count of 1 marks only the first word of use_line as the command path.
  page.roff += ".SH SYNOPSIS\n" + RoffUseLine(use_line, 1) + "\n";
  page.roff += Sections(sections);
  page.roff += SeeAlso(see_also);
  return page;
}

}  // namespace kelvo::cli
