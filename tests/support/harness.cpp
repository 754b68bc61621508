/*
 * Helpers for the end-to-end tests. Tree snapshots a folder as a sorted map from relative path to
 * content, so two snapshots compare with one equality. ExpectClean walks a captured stream one
 * escape sequence or UTF-8 character at a time and fails the test on anything unfit for the given
 * Way. Aim turns a Way into the RunOptions and arguments that RunProgram takes. WriteBytes,
 * Pattern and WithoutDate make or normalise the contents those comparisons use.
 */
#include "tests/support/harness.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, not an
// error.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The byte at `at` and around it, escaped, for a failure message.
std::string Around(const std::string& text, std::size_t at) {
  // The window starts 20 bytes before `at` and holds up to 40 bytes: at 100 it shows bytes 80 to
  // 119, at 5 bytes 0 to 39; substr clips it at the end of text.
  const std::size_t from = at < 20 ? 0 : at - 20;
  std::string shown;
  for (char c : text.substr(from, 40)) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, DEL and each byte of a non-ASCII character are shown as \xHH, so the message
    // itself stays printable.
    if (byte < 0x20 || byte >= 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return "byte " + std::to_string(at) + " in \"" + shown + "\"";
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one; `c1` is set for a
// code point of the C1 controls (U+0080 to U+009F), which many terminals act on.
std::size_t Utf8Length(const std::string& text, std::size_t at, bool& c1) {
  const auto lead = static_cast<unsigned char>(text[at]);
  c1 = false;
  // Classified by the lead byte's high bits: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3, 11110xxx
  // 4; e.g. 0xc3 >> 5 is 6, so 2. A stray continuation byte such as 0x80 matches none and gives 0.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30  ? 4
                                                        : 0;
  // A sequence cut off by the end of text counts as invalid, which also keeps the reads below
  // inside text.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Each following byte must be a continuation byte, 10xxxxxx.
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  }
  // U+0080 to U+009F encode as 0xc2 followed by 0x80 to 0x9f, so these two bytes identify every C1
  // control.
  c1 = lead == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
  return length;
}

}  // namespace

std::string WayName(Way way) {
  switch (way) {
    case Way::kTerminal:
      return "Terminal";
    case Way::kPipe:
      return "Pipe";
    case Way::kFile:
      return "File";
    case Way::kJSON:
      return "JSON";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::map<std::string, std::string> Tree(const fs::path& root,
                                        const std::vector<std::string>& skip) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // A missing root gives an empty map, so a folder never made compares equal to an empty one.
  if (!fs::exists(root, ec)) return files;
  // An error from the iterator ends the walk quietly, keeping what was gathered so far.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Lexically: fs::relative would resolve a link on the way (got/sub -> outside/dir).
    const std::string relative = it->path().lexically_relative(root).generic_string();
    const std::string first = relative.substr(0, relative.find('/'));
    // Only the first path component is matched, so a skip entry hides a whole top-level entry with
    // everything below it, not a name deeper down.
    if (std::find(skip.begin(), skip.end(), first) != skip.end()) continue;
    // Tested before is_regular_file, which follows links; a link is recorded by its target text
    // and, as the iterator does not follow directory links by default, is not descended into.
    if (it->is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = Slurp(it->path());
    }
  }
  return files;
}

void ExpectClean(const std::string& text, Way way, std::string_view what) {
  // Escape sequences and carriage returns are allowed only when standard output went to a
  // terminal.
  const bool terminal = way == Way::kTerminal;
  bool coloured = false;
  std::string visible;  // without the escape sequences
  // `at` advances by a whole escape sequence or a whole UTF-8 character each turn, never into the
  // middle of one.
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '\x1b') {
      ASSERT_TRUE(terminal) << what << ": an escape sequence off a terminal, " << Around(text, at);
      // CSI: ESC [ parameters final; only colours (m) and clearing the line (K) are ours.
      std::size_t end = at + 2;
      // Skips the parameter bytes, digits and semicolons, e.g. in ESC [ 1 ; 31 m up to the m.
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) {
        ++end;
      }
      // Also fails a lone ESC at the end or one not followed by '['; `end < text.size()` is
      // checked before text[end] is read.
      ASSERT_TRUE(at + 1 < text.size() && text[at + 1] == '[' && end < text.size() &&
                  (text[end] == 'm' || text[end] == 'K'))
          << what << ": a control sequence that is not a colour, " << Around(text, at);
      if (text[end] == 'm') {
        const std::string params = text.substr(at + 2, end - at - 2);
        // The last colour sequence decides: ESC [ 31 m sets colour, ESC [ m or ESC [ 0 m clears
        // it, so a coloured stream must end with a reset.
        coloured = !(params.empty() || params == "0");
      }
      at = end + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    // A carriage return then goes on through the UTF-8 checks below as a one-byte character.
    if (c == '\r') {
      ASSERT_TRUE(terminal) << what << ": a carriage return off a terminal, " << Around(text, at);
    } else if (byte < 0x20 && c != '\n' && c != '\t') {
      // ADD_FAILURE does not return by itself, so the walk stops at the first raw control byte.
      ADD_FAILURE() << what << ": a raw control byte, " << Around(text, at);
      return;
    }
    bool c1 = false;
    const std::size_t length = Utf8Length(text, at, c1);
    ASSERT_NE(length, 0u) << what << ": not UTF-8, " << Around(text, at);
    ASSERT_FALSE(c1) << what << ": a C1 control, " << Around(text, at);
    // DEL passes Utf8Length as a one-byte character, so it is rejected separately.
    ASSERT_NE(byte, 0x7f) << what << ": DEL, " << Around(text, at);
    visible += text.substr(at, length);
    at += length;
  }
  EXPECT_FALSE(coloured) << what << ": the colour is not reset at the end";
  if (!visible.empty()) {
    EXPECT_EQ(visible.back(), '\n') << what << ": no line end at the end, "
                                    << Around(text, text.size() - 1);
  }
}

void Aim(Way way, const std::string& work, std::vector<std::string>& args, RunOptions& options) {
  switch (way) {
    // Both flags together make RunProgram put standard output and error on one shared terminal, so
    // everything lands in RunResult::out.
    case Way::kTerminal:
      options.terminal = true;
      options.error_terminal = true;
      break;
    case Way::kPipe:
      break;
    case Way::kFile:
      // RunResult::out then stays empty and the test reads this file instead.
      options.stdout_file = work + "/" + kStdoutFile;
      break;
    case Way::kJSON:
      args.push_back("--json");
      break;
  }
}

void WriteBytes(const fs::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream state after the write covers both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Pattern(std::size_t size, char seed) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 131 is odd, so i * 131 alone takes all 256 byte values over 256 positions; i / 251 shifts
    // the pattern every 251 bytes so it does not repeat every 256. With seed 0: i = 1 gives 131, i
    // = 2 gives 262 & 0xff = 6, i = 256 gives (33536 + 1) & 0xff = 1, not 0 as at i = 0.
    content[i] = static_cast<char>((i * 131 + i / 251 + static_cast<std::size_t>(seed)) & 0xff);
  }
  return content;
}

std::string WithoutDate(const std::string& text) {
  // Only the first date line is removed; text without one comes back unchanged.
  const std::size_t at = text.find("# Date: ");
  if (at == std::string::npos) return text;
  const std::size_t end = text.find('\n', at);
  // The line goes with its '\n'; a date line that ends the text without one is cut to the end.
  return text.substr(0, at) + (end == std::string::npos ? "" : text.substr(end + 1));
}

}  // namespace kelvo::testing
