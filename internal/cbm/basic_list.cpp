#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cbm/basic.h"
#include "internal/cbm/basic_tokens.h"
#include "internal/cbm/screen_text.h"

namespace kelvo::cbm {
namespace {

// The text of each byte of a line, in the cruncher's states; `braced` bytes are written as
// {$xx}, which the cruncher copies without reading a keyword into them.
std::vector<std::string> Pieces(std::span<const std::uint8_t> tokens,
                                const std::vector<bool>& braced) {
  std::vector<std::string> pieces(tokens.size());
  const std::span<const std::string_view> keywords = basic::Keywords();
  bool quoted = false;
  bool data = false;
  bool rem = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::uint8_t byte = tokens[i];
    std::string& piece = pieces[i];
    const bool token = !rem && !quoted && !data && byte >= basic::kFirstToken;
    if (braced[i]) {
      piece = fmt::format("{{${:02x}}}", byte);
    } else if (token && byte - basic::kFirstToken < static_cast<int>(keywords.size())) {
      for (const char c : keywords[byte - basic::kFirstToken]) {
        basic::AppendByteText(piece, static_cast<std::uint8_t>(c));
      }
    } else if (token && byte != basic::kPi) {
      piece = fmt::format("{{${:02x}}}", byte);
    } else {
      basic::AppendByteText(piece, byte);
    }
    if (rem) continue;
    if (byte == '"') quoted = !quoted;
    if (quoted) continue;
    if (byte == ':') data = false;
    if (byte == basic::kDataToken) data = true;
    if (byte == basic::kRemToken) rem = true;
  }
  return pieces;
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

}  // namespace

std::string ListStatements(std::span<const std::uint8_t> tokens) {
  // Bytes that read back as something else (letters that spell a keyword, a token whose
  // keyword runs on into the letters after it) go in braces, the first such byte each round:
  // the text up to it then reads back as it is, so this ends within a round per byte.
  std::vector<bool> braced(tokens.size(), false);
  for (;;) {
    const std::string text = Join(Pieces(tokens, braced));
    // A line longer than a line may be cannot be loaded again anyway: no need to make it exact.
    if (tokens.size() + 5 > kMaxStoredLine) return text;
    Result<std::vector<std::uint8_t>> again = TokenizeStatements(text);
    if (!again) return text;  // not reached: every piece is text the tokeniser reads
    std::size_t differ = 0;
    while (differ < tokens.size() && differ < again->size() && (*again)[differ] == tokens[differ]) {
      ++differ;
    }
    if (differ == tokens.size() && again->size() == tokens.size()) return text;
    if (differ >= tokens.size() || braced[differ]) return text;
    braced[differ] = true;
  }
}

Result<std::vector<BasicLine>> ListProgram(std::span<const std::uint8_t> memory,
                                           std::uint16_t start) {
  std::vector<BasicLine> lines;
  std::size_t at = 0;
  const auto address = [start](std::size_t offset) { return start + offset; };
  for (;;) {
    if (at + 2 > memory.size()) {
      return tl::unexpected(
          fmt::format("the program has no end marker before ${:04X}", address(memory.size())));
    }
    const std::size_t link = memory[at] | (memory[at + 1] << 8);
    if ((link >> 8) == 0) return lines;
    if (at + 4 > memory.size()) {
      return tl::unexpected(fmt::format("the line at ${:04X} runs past ${:04X}", address(at),
                                        address(memory.size())));
    }
    if (link <= address(at) + 4 || link > address(memory.size())) {
      return tl::unexpected(fmt::format("the line at ${:04X} links to ${:04X}, outside the program",
                                        address(at), link));
    }
    const std::size_t next = link - start;
    std::size_t end = at + 4;
    while (end < next && memory[end] != 0) ++end;
    BasicLine line;
    line.number = static_cast<std::uint16_t>(memory[at + 2] | (memory[at + 3] << 8));
    line.text = ListStatements(memory.subspan(at + 4, end - at - 4));
    lines.push_back(std::move(line));
    at = next;
  }
}

}  // namespace kelvo::cbm
