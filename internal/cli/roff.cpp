/*
 * Turns help texts and use lines into roff for a manual page. RenderHelpText splits the text into
 * paragraphs with RoffParagraphs, sets example paragraphs aside and hands the rest to
 * RoffParagraph, which fills runs of flush lines through RoffFill, adding .br where BreakIntended
 * sees a deliberate break, and turns runs of indented lines into RoffLiteral blocks. RoffFill,
 * RoffLiteral and RoffUseLine all pass their text through RoffEscape.
 */
#include "internal/cli/roff.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/util/utf8.h"

namespace kelvo::cli {
namespace {

// A line of a help text that would have taken the next line's first word without passing
// this width was broken on purpose: a list of values, a heading, a short statement.
constexpr size_t kRoffFillWidth = 60;
// Input lines of filled text are broken at a blank before this width.
constexpr size_t kRoffInputWidth = 72;

// '\r' counts as blank so lines of CRLF text lose it when trimmed.
bool RoffIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view RoffTrim(std::string_view text) {
  while (!text.empty() && RoffIsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && RoffIsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool RoffIndented(std::string_view line) { return !line.empty() && RoffIsBlank(line.front()); }

std::vector<std::vector<std::string_view>> RoffParagraphs(std::string_view text) {
  // A blank line opens a new paragraph only when the current one has lines, and a trailing empty
  // one is dropped, so "a\n\n\nb" gives [["a"], ["b"]] and empty text gives none.
  std::vector<std::vector<std::string_view>> paragraphs(1);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' takes the rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && RoffIsBlank(line.back())) line.remove_suffix(1);
    if (!line.empty()) {
      paragraphs.back().push_back(line);
    } else if (!paragraphs.back().empty()) {
      paragraphs.emplace_back();
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

bool BreakIntended(std::string_view line, std::string_view next) {
  // line is never empty here, since RoffParagraphs keeps only non-empty lines.
  if (line.back() == ':') return true;
  const std::string_view word = next.substr(0, next.find(' '));
  // A 50-byte line followed by an 8-byte word: 50 + 1 + 8 = 59 is within 60, so the break is kept
  // with .br.
  return line.size() + 1 + word.size() <= kRoffFillWidth;
}

// One paragraph: runs of flush lines filled, runs of indented lines literal.
std::string RoffParagraph(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size();) {
    size_t end = i;
    const bool literal = RoffIndented(lines[i]);
    while (end < lines.size() && RoffIndented(lines[end]) == literal) ++end;
    if (literal) {
      // These lines start with a blank and, with trailing blanks trimmed, hold some other
      // character, so find_first_not_of always finds one; removing the smallest indent keeps
      // relative indentation.
      size_t common = std::string_view::npos;
      for (size_t j = i; j < end; ++j) {
        const size_t indent = lines[j].find_first_not_of(" \t");
        common = std::min(common, indent);
      }
      std::vector<std::string> block;
      for (size_t j = i; j < end; ++j) block.emplace_back(lines[j].substr(common));
      out += RoffLiteral(block);
    } else {
      for (size_t j = i; j < end; ++j) {
        // Each source line is filled on its own, so the roff source keeps the text's line breaks;
        // the formatter still joins them unless .br follows.
        out += RoffFill(lines[j]) + "\n";
        if (j + 1 < end && BreakIntended(lines[j], lines[j + 1])) out += ".br\n";
      }
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string RoffEscape(std::string_view text) {
  std::string out;
  bool line_start = true;
  while (!text.empty()) {
    const char c = text.front();
    // \& is zero-width and keeps a leading '.' or '\'' from being read as a request.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    char32_t code_point = 0;
    // A length of 0 is taken as bytes that are not UTF-8.
    size_t length = DecodeUTF8(text, &code_point);
    if (length == 0) {
      // Not UTF-8: the replacement character, as a terminal would show it.
      code_point = 0xFFFD;
      length = 1;
    }
    text.remove_prefix(length);
    // These tests look at the first byte, which for a UTF-8 multi-byte sequence is at least 0x80,
    // so only single ASCII bytes match the first two cases.
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (code_point < 0x80) {
      out += c;
    } else {
      // U+2713 becomes \[u2713]; a byte that is not UTF-8 becomes \[uFFFD].
      out += fmt::format("\\[u{:04X}]", static_cast<unsigned>(code_point));
    }
  }
  return out;
}

std::string RoffFill(std::string_view text) {
  std::string wrapped;
  size_t line_length = 0;
  while (!text.empty()) {
    if (text.front() == '\n') {
      wrapped += '\n';
      line_length = 0;
      text.remove_prefix(1);
      continue;
    }
    // Words end at a space or newline; only one space after a word is consumed, so a run of spaces
    // yields empty words and the spaces survive.
    const size_t end = std::min(text.find_first_of(" \n"), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // Greedy: a word that would pass 72 bytes starts a new line, and a word longer than 72 stays
    // whole on its own line.
    if (line_length > 0 && line_length + 1 + word.size() > kRoffInputWidth) {
      wrapped += '\n';
      line_length = 0;
    } else if (line_length > 0) {
      wrapped += ' ';
      ++line_length;
    }
    wrapped += word;
    line_length += word.size();
  }
  // Escaping comes after wrapping, so widths count the text's own bytes, not the escapes.
  return RoffEscape(wrapped);
}

RoffHelpText RenderHelpText(std::string_view text) {
  RoffHelpText help;
  for (const std::vector<std::string_view>& paragraph : RoffParagraphs(text)) {
    const std::string_view first = RoffTrim(paragraph.front());
    // The heading is matched after trimming and then dropped; the other lines, trimmed, become
    // examples, unescaped, and the paragraph adds nothing to the body.
    if (first == "Example:" || first == "Examples:") {
      for (size_t i = 1; i < paragraph.size(); ++i) {
        help.examples.emplace_back(RoffTrim(paragraph[i]));
      }
      continue;
    }
    // .PP separates paragraphs but does not precede the first.
    if (!help.body.empty()) help.body += ".PP\n";
    help.body += RoffParagraph(paragraph);
  }
  return help;
}

std::string RoffUseLine(std::string_view line, size_t command_words) {
  std::string out;
  size_t word = 0;
  while (!line.empty()) {
    const size_t blank = line.find(' ');
    std::string_view token = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    // Runs of spaces give empty tokens, skipped so the output has single spaces.
    if (token.empty()) continue;
    if (!out.empty()) out += ' ';
    if (word++ < command_words) {
      out += "\\fB" + RoffEscape(token) + "\\fR";
      continue;
    }
    // Brackets and an ellipsis around the word stay upright; the word itself is an option
    // (bold) or a placeholder (italic).
    const size_t begin = std::min(token.find_first_not_of("[("), token.size());
    size_t end = token.size();
    while (end > begin &&
           (token[end - 1] == ']' || token[end - 1] == ')' || token[end - 1] == '.')) {
      --end;
    }
    std::string_view core = token.substr(begin, end - begin);
    if (core.size() >= 2 && core.front() == '<' && core.back() == '>') {
      core = core.substr(1, core.size() - 2);
    }
    // A token made only of brackets and dots, such as "..." or "]", is written plain.
    if (core.empty()) {
      out += RoffEscape(token);
      continue;
    }
    // A core starting with '-' is an option and goes bold; anything else, such as "TYPE" in
    // "TYPE]", goes italic.
    const char* font = core.front() == '-' ? "\\fB" : "\\fI";
    out += RoffEscape(token.substr(0, begin)) + font + RoffEscape(core) + "\\fR" +
           RoffEscape(token.substr(end));
  }
  return out;
}

std::string RoffLiteral(const std::vector<std::string>& lines) {
  // .RS 4 indents by 4 and .nf stops filling; .fi and .RE restore both after the block.
  std::string out = ".RS 4\n.nf\n";
  for (const std::string& line : lines) out += RoffEscape(line) + "\n";
  out += ".fi\n.RE\n";
  return out;
}

}  // namespace kelvo::cli
