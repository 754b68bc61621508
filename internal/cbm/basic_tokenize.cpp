/*
 * Turns text into C64 BASIC bytes. ReadBytes decodes UTF-8 into PETSCII bytes, with names in
 * braces becoming literal bytes, and TokenizeStatements hands them to basic::Crunch.
 * TokenizeProgram cuts the text into lines and takes each number with SplitNumber. It checks
 * order, size and room below kBasicEnd, then lays out a link, the number, the tokens and a zero
 * for each line, and ends with two zeros. ProgramText writes listed lines back as text with one
 * blank after each number.
 */
#include <cctype>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "internal/cbm/basic.h"
#include "internal/cbm/basic_tokens.h"
#include "internal/cbm/keys.h"
#include "internal/cbm/screen_text.h"
#include "internal/util/utf8.h"

namespace kelvo::cbm {
namespace {

// How a character is named in a refusal: itself when it prints, U+XXXX as well otherwise.
std::string NameChar(char32_t c) {
  std::string shown;
  // Control codes, the space and DEL are not shown: a tab gives "U+0009", '~' gives "'~'", and a
  // character above 0x7E gives both forms.
  if (c > 0x20 && c != 0x7F) AppendUTF8(shown, c);
  if (c >= 0x21 && c < 0x7F) return fmt::format("'{}'", shown);
  if (shown.empty()) return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  return fmt::format("'{}' (U+{:04X})", shown, static_cast<std::uint32_t>(c));
}

// The byte that a name in braces stands for: {$xx} or a key's name.
Result<std::uint8_t> BraceByte(std::string_view name) {
  // Only exactly two hex digits after '$' make a byte; "{$0}" or "{$100}" fall through to the key
  // names.
  if (name.size() == 3 && name[0] == '$' && std::isxdigit(static_cast<unsigned char>(name[1])) &&
      std::isxdigit(static_cast<unsigned char>(name[2]))) {
    const auto byte =
        static_cast<std::uint8_t>(std::stoi(std::string(name.substr(1)), nullptr, 16));
    // A zero byte is what ends a stored line, so it cannot stand inside one.
    if (byte == 0) return tl::unexpected(std::string("{$00} would end the line"));
    return byte;
  }
  if (const std::optional<std::uint8_t> byte = KeyNamePetscii(name)) return *byte;
  std::string shown;
  // The refused name is cut to 24 bytes, and bytes that do not print are shown as \xNN.
  for (const char c : name.substr(0, 24)) {
    shown += (c >= 0x20 && c < 0x7F) ? std::string(1, c)
                                     : fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
  }
  return tl::unexpected(fmt::format("unknown name {{{}}}", shown));
}

// The bytes the text stands for, before crunching.
Result<std::vector<basic::TextByte>> ReadBytes(std::string_view text) {
  std::vector<basic::TextByte> bytes;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUTF8(text.substr(at), &c);
    // DecodeUTF8 gives 0 on a bad sequence, such as the lone 0xC3 in the tests.
    if (length == 0) return tl::unexpected(std::string("the text is not UTF-8"));
    if (c == U'{') {
      // The name ends at the first '}', so a name cannot hold '}', and the text between is read
      // only as a name.
      const std::size_t close = text.find('}', at + 1);
      if (close == std::string_view::npos) {
        return tl::unexpected(std::string("'{' without a closing '}'"));
      }
      Result<std::uint8_t> byte = BraceByte(text.substr(at + 1, close - at - 1));
      if (!byte) return tl::unexpected(byte.error());
      // Marked literal so that Crunch never reads it into a keyword.
      bytes.push_back({*byte, true});
      at = close + 1;
      continue;
    }
    const std::optional<std::uint8_t> byte = basic::CharByte(c);
    if (!byte) return tl::unexpected(fmt::format("{} is no character of the C64", NameChar(c)));
    bytes.push_back({*byte, false});
    at += length;
  }
  return bytes;
}

struct NumberedLine {
  std::uint32_t number = 0;
  std::string_view statements;
};

Result<NumberedLine> SplitNumber(std::string_view line) {
  // Only spaces are skipped before the number, so "\t10 X" has no line number.
  std::size_t at = line.find_first_not_of(' ');
  const std::size_t first = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  const std::string_view digits = line.substr(first, at - first);
  if (digits.empty()) return tl::unexpected(std::string("no line number"));
  NumberedLine split;
  for (const char digit : digits) {
    // The check after each digit stops the value long before it could overflow: twenty nines stop
    // at the fifth digit, 99999 > 63999.
    split.number = split.number * 10 + static_cast<std::uint32_t>(digit - '0');
    if (split.number > kMaxLineNumber) {
      // A long run of digits is shown as its first 12 and "...".
      const std::string shown =
          digits.size() > 12 ? std::string(digits.substr(0, 12)) + "..." : std::string(digits);
      return tl::unexpected(fmt::format("line number {} is over {}", shown, kMaxLineNumber));
    }
  }
  // One blank parts the number from the statements, as LIST writes it.
  if (at < line.size() && line[at] == ' ') ++at;
  split.statements = line.substr(at);
  return split;
}

}  // namespace

Result<std::vector<std::uint8_t>> TokenizeStatements(std::string_view text) {
  Result<std::vector<basic::TextByte>> bytes = ReadBytes(text);
  if (!bytes) return tl::unexpected(bytes.error());
  // Crunch itself cannot fail; every refusal comes from reading the text.
  return basic::Crunch(*bytes);
}

Result<std::vector<std::uint8_t>> TokenizeProgram(std::string_view text, std::uint16_t start) {
  std::vector<std::uint8_t> program;
  std::optional<std::uint32_t> previous;
  std::size_t index = 0;
  // The mark is removed only at the very start of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
  while (!text.empty()) {
    ++index;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is taken whole, and the loop then ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const auto refuse = [index](const std::string& why) {
      return tl::unexpected(fmt::format("line {}: {}", index, why));
    };
    Result<NumberedLine> split = SplitNumber(line);
    if (!split) return refuse(split.error());
    // Numbers must strictly rise; an equal number is refused too.
    if (previous && split->number <= *previous) {
      return refuse(fmt::format("line number {} does not follow {}", split->number, *previous));
    }
    previous = split->number;
    Result<std::vector<std::uint8_t>> tokens = TokenizeStatements(split->statements);
    if (!tokens) return refuse(tokens.error());
    // Two link bytes, two number bytes and the closing zero: "10 REM" with 249 letters gives 250
    // tokens and 255 bytes.
    const std::size_t stored = tokens->size() + 5;
    if (stored > kMaxStoredLine) {
      return refuse(fmt::format("line {} takes {} bytes tokenised, more than the {} a line may",
                                split->number, stored, kMaxStoredLine));
    }
    // The address of the following line, stored as this line's link: from $0801, "0 PRINT" takes 1
    // token and 6 bytes, so the link is $0807.
    const std::size_t next = start + program.size() + stored;
    // The 2 leave room for the end marker.
    if (next + 2 > kBasicEnd) {
      return refuse(fmt::format("the program does not fit below ${:04X}", kBasicEnd));
    }
    program.push_back(static_cast<std::uint8_t>(next & 0xFF));
    program.push_back(static_cast<std::uint8_t>(next >> 8));
    program.push_back(static_cast<std::uint8_t>(split->number & 0xFF));
    program.push_back(static_cast<std::uint8_t>(split->number >> 8));
    program.insert(program.end(), tokens->begin(), tokens->end());
    program.push_back(0);
  }
  // A zero link ends the program; empty text gives just these two bytes.
  program.push_back(0);
  program.push_back(0);
  return program;
}

std::string ProgramText(const std::vector<BasicLine>& lines) {
  std::string text;
  for (const BasicLine& line : lines) {
    text += std::to_string(line.number);
    // A line with no statements is written as its number alone, without a trailing blank.
    if (!line.text.empty()) text += ' ' + line.text;
    text += '\n';
  }
  return text;
}

}  // namespace kelvo::cbm
