#pragma once

// Quoting for the parser's messages, which show user words between quotes so that blanks,
// quotes and control characters stay visible.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::cli {

// `text` in double quotes; quotes, backslashes, control characters, invalid UTF-8 bytes and
// unprintable characters escaped with a backslash ("a\"b", "\t", "\x01", "\u00a0").
std::string Quote(std::string_view text);

// One character in single quotes, escaped the same way ('x', '\'', '\x00'). A byte above
// 0x7f stands for the code point of the same number.
std::string QuoteChar(unsigned char c);

// `text` in backquotes when that needs no escapes, otherwise Quote(text).
std::string Backquote(std::string_view text);

// Each word backquoted, blank-separated, in square brackets: [`a` `b`].
std::string BackquoteList(const std::vector<std::string>& words);

}  // namespace kelvo::cli
