#pragma once

// The pieces of a manual page in roff (man(7)): text escaped so that the formatter shows it
// as written, a help text turned into paragraphs, and use lines with their words styled.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::cli {

// `text` as roff shows it: backslashes and hyphens escaped (help texts hold options, paths
// and command lines, whose hyphens must stay minus signs to be copied and searched), a dot
// or apostrophe at the start of a line kept from reading as a request, and each character
// beyond ASCII written as its code point (\[u2713]).
std::string RoffEscape(std::string_view text);

// Text to be filled, escaped as RoffEscape does, its lines broken at blanks so that none is
// much longer than 72 bytes: the formatter fills them anyway, and shorter lines read and
// compare better in the page's source.
std::string RoffFill(std::string_view text);

// A help text taken apart for a manual page.
struct RoffHelpText {
  // The paragraphs in roff, separated by .PP: lines broken where the text breaks them on
  // purpose (short lines, a line ending in a colon), the rest filled; indented lines as
  // literal blocks. Empty when the text is.
  std::string body;
  // The command lines of an "Example:" or "Examples:" paragraph, which the body leaves out.
  std::vector<std::string> examples;
};
RoffHelpText RenderHelpText(std::string_view text);

// A use line ("kelvo drives mount <drive> <image> [--type TYPE] [flags]") in roff: its first
// `command_words` words in bold, options in bold, placeholders in italic (without their
// angle brackets), brackets, bars and ellipses as they are.
std::string RoffUseLine(std::string_view line, size_t command_words);

// A literal block: the lines as they are, indented, unfilled.
std::string RoffLiteral(const std::vector<std::string>& lines);

}  // namespace kelvo::cli
