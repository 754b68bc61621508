#include "internal/config/toml_guard.h"

#include <cstddef>
#include <vector>

#include <fmt/format.h>

#include "internal/util/utf8.h"

namespace kelvo::config {
namespace {

bool IsASCII(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where toml++'s reader stops with an error of its own: the first byte of broken UTF-8.
std::size_t ValidPrefix(std::string_view text) {
  std::size_t i = 0;
  char32_t ignored = 0;
  while (i < text.size()) {
    const std::size_t n = DecodeUTF8(text.substr(i), &ignored);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// Line and column (in characters, both from 1) of byte `at`, as the parser counts them.
std::string Position(std::string_view text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

tl::unexpected<std::string> Unexpected(std::string_view text, std::size_t at) {
  char32_t ignored = 0;
  const std::size_t n = DecodeUTF8(text.substr(at), &ignored);
  return Fail(
      fmt::format("unexpected character '{}' ({})", text.substr(at, n), Position(text, at)));
}

// Length of the run of `quote` characters at `at`.
std::size_t RunOf(std::string_view text, std::size_t at, char quote) {
  std::size_t end = at;
  while (end < text.size() && text[end] == quote) ++end;
  return end - at;
}

// What ends a value for toml++: whitespace (line breaks included), "]", "}", "," or "#".
bool EndsValue(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One pass over the text in the parser's own terms: strings, comments, and where a value is
// due (after "=", inside arrays), since a value that starts like a number is scanned ahead to
// its end whatever it holds, quotes included.
class Guard {
 public:
  explicit Guard(std::string_view whole)
      : whole_(whole), text_(whole.substr(0, ValidPrefix(whole))) {}

  Result<std::string> Run() {
    while (i_ < text_.size() && !stopped_) {
      Status step;
      switch (in_) {
        case In::kNothing:
          step = Outside();
          break;
        case In::kComment:
          if (text_[i_++] == '\n') in_ = In::kNothing;
          break;
        case In::kBasic:
        case In::kLiteral:
          InString();
          break;
        case In::kMultiBasic:
        case In::kMultiLiteral:
          step = InMultiLineString();
          break;
      }
      if (!step) return tl::unexpected(step.error());
    }
    out_.append(whole_.substr(copied_));
    return std::move(out_);
  }

 private:
  enum class In { kNothing, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };

  Status Outside() {
    const char c = text_[i_];
    if (!IsASCII(c)) return Unexpected(text_, i_);
    if (value_due_ && (IsDigit(c) || c == '+' || c == '-')) return ScanValue();
    switch (c) {
      case '#':
        in_ = In::kComment;
        break;
      case '"':
      case '\'': {
        const bool multi = text_.substr(i_, 3) == std::string(3, c);
        in_ = c == '"' ? (multi ? In::kMultiBasic : In::kBasic)
                       : (multi ? In::kMultiLiteral : In::kLiteral);
        if (multi) i_ += 2;
        value_due_ = false;
        break;
      }
      case '=':
        value_due_ = true;
        break;
      case '[':
        if (value_due_) open_.push_back(c);  // an array; a table header otherwise
        break;
      case '{':
        if (value_due_) open_.push_back(c);
        value_due_ = false;  // an inline table's keys come first
        break;
      case ',':
        value_due_ = !open_.empty() && open_.back() == '[';
        break;
      case ']':
      case '}':
        if (!open_.empty() && open_.back() == (c == ']' ? '[' : '{')) open_.pop_back();
        value_due_ = false;
        break;
      case '\n':
        if (open_.empty()) value_due_ = false;
        break;
      default:
        if (c != ' ' && c != '\t' && c != '\r') value_due_ = false;  // true, false, inf, nan
    }
    ++i_;
    return {};
  }

  // A number, date or time: the parser reads it to the first character that ends a value, and
  // past one blank when a date may go on with its time.
  Status ScanValue() {
    const std::size_t begin = i_;
    for (;;) {
      while (i_ < text_.size() && !EndsValue(text_[i_])) {
        if (!IsASCII(text_[i_])) return Unexpected(text_, i_);
        ++i_;
      }
      const bool date = i_ - begin == 10 && text_[begin + 4] == '-' && text_[begin + 7] == '-';
      if (!date || text_.substr(i_, 1) != " " || i_ + 1 >= text_.size() ||
          !IsDigit(text_[i_ + 1])) {
        break;
      }
      ++i_;
    }
    value_due_ = false;
    return {};
  }

  void InString() {
    const char c = text_[i_];
    const bool basic = in_ == In::kBasic;
    if (c == '\n' || (basic && c == '\\' &&
                      (text_.substr(i_ + 1, 1) == "\n" || text_.substr(i_ + 1, 1) == "\r"))) {
      stopped_ = true;  // the string is left open at the end of its line: the parser stops here
    } else if (basic && c == '\\') {
      i_ += 2;
    } else {
      if (c == (basic ? '"' : '\'')) in_ = In::kNothing;
      ++i_;
    }
  }

  Status InMultiLineString() {
    const char quote = in_ == In::kMultiBasic ? '"' : '\'';
    const char c = text_[i_];
    if (c == quote) {
      const std::size_t run = RunOf(text_, i_, quote);
      if (run >= 3) {
        stopped_ = run > 5;  // more quotes than a closing delimiter takes: the parser stops
        in_ = In::kNothing;
      }
      i_ += run;
      return {};
    }
    if (c != '\\' || in_ == In::kMultiLiteral) {
      ++i_;
      return {};
    }
    // A backslash: an escape, or a line-ending backslash that swallows the line break and the
    // blanks and line breaks after it.
    std::size_t next = i_ + 1;
    while (next < text_.size() && IsBlank(text_[next])) ++next;
    if (next < text_.size() && !IsASCII(text_[next])) return Unexpected(text_, next);
    const bool line_end = text_.substr(next, 1) == "\n" || text_.substr(next, 2) == "\r\n";
    if (!line_end) {
      stopped_ = next != i_ + 1;  // blanks, then no line break: the parser stops here
      i_ += 2;
      return {};
    }
    while (next < text_.size() &&
           (IsBlank(text_[next]) || text_[next] == '\n' || text_.substr(next, 2) == "\r\n")) {
      next += text_[next] == '\r' ? 2 : 1;
    }
    i_ = next;
    if (i_ < text_.size() && !IsASCII(text_[i_])) {
      char32_t code_point = 0;
      const std::size_t n = DecodeUTF8(text_.substr(i_), &code_point);
      out_.append(text_.substr(copied_, i_ - copied_));
      out_ += code_point <= 0xFFFF ? fmt::format("\\u{:04X}", static_cast<unsigned>(code_point))
                                   : fmt::format("\\U{:08X}", static_cast<unsigned>(code_point));
      i_ += n;
      copied_ = i_;
    }
    return {};
  }

  const std::string_view whole_;
  const std::string_view text_;  // the part before any broken UTF-8, where the parser stops
  In in_ = In::kNothing;
  bool stopped_ = false;    // the parser stops with an error of its own before `i_`
  bool value_due_ = false;  // a value, not a key, comes next
  std::vector<char> open_;  // the arrays ("[") and inline tables ("{") open around `i_`
  std::size_t i_ = 0;
  std::string out_;  // the rewritten text up to `copied_`
  std::size_t copied_ = 0;
};

}  // namespace

Result<std::string> GuardTOMLText(std::string_view text) { return Guard(text).Run(); }

}  // namespace kelvo::config
