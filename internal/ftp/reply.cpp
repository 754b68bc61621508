/*
 * Builds FTP replies from control-connection lines and reads values out of reply texts.
 * ReplyParser::Feed takes one line at a time. A "NNN-" line stores a pending Reply in open_, and
 * later lines are appended to its text until a line holding the same code plus a space, or the
 * bare code, returns the reply and clears open_. The free functions work on a finished Reply or
 * its text: feature lines, EPSV and PASV ports, announced and SIZE sizes, plus joining several
 * error messages into one.
 */
#include "internal/ftp/reply.h"

#include <charconv>

#include <fmt/format.h>

#include "internal/util/ascii.h"

namespace kelvo::ftp {
namespace {

// The code of a line that can start a reply ("123 text", "123-text", "123"), or 0.
int LeadingCode(std::string_view line) {
  // At least three characters are needed, and the first three must be digits.
  if (line.size() < 3 || !IsAsciiDigit(line[0]) || !IsAsciiDigit(line[1]) || !IsAsciiDigit(line[2]))
    return 0;
  // Only classes 1 to 5 are accepted, so "999" is refused.
  if (line[0] < '1' || line[0] > '5') return 0;
  // A fourth character must be a space or a dash, so "2200" is refused.
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return 0;
  // For example, "550 x" gives 5*100 + 5*10 + 0 = 550.
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Drops the code and its separator. Both "200" and "226 " give empty text.
std::string_view AfterCode(std::string_view line) {
  return line.size() > 4 ? line.substr(4) : std::string_view();
}

// from_chars on an unsigned type accepts no sign or leading space. The whole text must be
// consumed, and a value above max fails just like an out-of-range one.
bool ParseNumber(std::string_view text, unsigned max, unsigned& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

}  // namespace

// The code is padded to three digits, so 5 would print as "005".
std::string Reply::Error() const { return fmt::format("{:03d} {}", code, text); }

Result<std::optional<Reply>> ReplyParser::Feed(std::string_view line) {
  if (open_) {
    Reply& reply = *open_;
    // The check counts the full line and its "\n" before any "NNN-" prefix is removed. The refused
    // reply is dropped so the next Feed starts fresh.
    if (reply.text.size() + 1 + line.size() > kMaxReplyText) {
      open_.reset();
      return Fail(fmt::format("reply {:03d} longer than {} bytes", reply.code, kMaxReplyText));
    }
    std::string code = fmt::format("{:03d}", reply.code);
    // A line shorter than three characters yields a shorter view, which can never equal the code.
    bool starts_with_code = line.substr(0, 3) == code;
    reply.text += '\n';
    // Only the same code followed by a space, or the bare code, ends the reply. "220 text" or
    // "211-text" stay inside it.
    if (starts_with_code && (line.size() == 3 || line[3] == ' ')) {
      reply.text += AfterCode(line);
      // Moving from an optional leaves it engaged, so the reset is what actually closes the reply.
      std::optional<Reply> done = std::move(open_);
      open_.reset();
      return done;
    }
    // Servers often repeat "123-" on inner lines; it is not part of the text.
    reply.text += starts_with_code && line.size() > 3 && line[3] == '-' ? AfterCode(line) : line;
    return std::optional<Reply>();
  }
  int code = LeadingCode(line);
  if (code == 0) {
    // Only the first 80 characters are quoted, so a huge bad line does not swell the error.
    return Fail(fmt::format("invalid reply line \"{}\"", line.substr(0, 80)));
  }
  Reply reply{code, std::string(AfterCode(line))};
  // "220-Welcome" opens a reply whose text so far is "Welcome".
  if (line.size() > 3 && line[3] == '-') {
    open_ = std::move(reply);
    return std::optional<Reply>();
  }
  return std::optional<Reply>(std::move(reply));
}

Features ParseFeatures(const Reply& reply) {
  Features features;
  // Any code other than 211 yields an empty map, whatever the text holds.
  if (reply.code != 211) return features;
  std::string_view text = reply.text;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without "\n" takes the rest of the text and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only lines that begin with a space name features, so "Features:" and "End" are skipped.
    if (line.empty() || line[0] != ' ') continue;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    std::size_t space = line.find(' ');
    // " mdtm" becomes "MDTM". The parameters after the first space keep their case, and a repeated
    // name keeps its last parameters.
    std::string name = ToUpperAscii(line.substr(0, space));
    std::string params(space == std::string_view::npos ? "" : line.substr(space + 1));
    features[name] = params;
  }
  return features;
}

Result<std::uint16_t> ParseEpsvPort(std::string_view text) {
  // In "(|||6446|)", start is 1 and end is 8, so the number is the 4 characters from index 4:
  // "6446".
  std::size_t start = text.find("|||");
  std::size_t end = text.rfind('|');
  unsigned port = 0;
  if (start == std::string_view::npos || end < start + 3 ||
      !ParseNumber(text.substr(start + 3, end - start - 3), 65535, port) || port == 0) {
    return Fail(fmt::format("invalid EPSV reply \"{}\"", text));
  }
  return static_cast<std::uint16_t>(port);
}

Result<Endpoint> ParsePasvEndpoint(std::string_view text) {
  auto invalid = [&] { return Fail(fmt::format("invalid PASV reply \"{}\"", text)); };
  // RFC 1123 asks clients to find the numbers even where the parentheses are missing.
  std::string_view numbers;
  std::size_t open = text.find('(');
  if (open != std::string_view::npos) {
    std::size_t close = text.find(')', open);
    if (close == std::string_view::npos) return invalid();
    // Spaces inside the parentheses are trimmed per number below.
    numbers = text.substr(open + 1, close - open - 1);
  } else {
    // Without parentheses, the text runs from the first digit to the first character that is
    // neither a digit nor a comma. For example, "=10,0,0,2,0,21" gives "10,0,0,2,0,21".
    std::size_t first = text.find_first_of("0123456789");
    if (first == std::string_view::npos) return invalid();
    numbers = text.substr(first);
    std::size_t last = numbers.find_first_not_of("0123456789,");
    numbers = numbers.substr(0, last);
  }
  unsigned parts[6];
  for (int i = 0; i < 6; ++i) {
    std::size_t comma = numbers.find(',');
    // Each of the first five numbers needs a comma after it, and the sixth must have none. This
    // refuses both five and seven numbers.
    if ((i < 5) == (comma == std::string_view::npos)) return invalid();
    std::string_view part = numbers.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!ParseNumber(part, 255, parts[i])) return invalid();
    numbers = comma == std::string_view::npos ? std::string_view() : numbers.substr(comma + 1);
  }
  // The port is p1*256 + p2. For example, 200,10 gives 51210.
  unsigned port = parts[4] * 256 + parts[5];
  if (port == 0) return invalid();
  return Endpoint{fmt::format("{}.{}.{}.{}", parts[0], parts[1], parts[2], parts[3]),
                  static_cast<std::uint16_t>(port)};
}

std::optional<std::uint64_t> ParseAnnouncedSize(std::string_view text) {
  constexpr std::string_view kUnit = " bytes)";
  std::optional<std::uint64_t> found;
  // Every "(" is tried, and a later match replaces an earlier one. So "(1 bytes) (77 bytes)" gives
  // 77.
  for (std::size_t open = text.find('('); open != std::string_view::npos;
       open = text.find('(', open + 1)) {
    std::size_t digits = open + 1;
    std::uint64_t value = 0;
    bool overflow = false;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
      // This tests whether value*10 + digit would exceed 64 bits. Scanning goes on after an
      // overflow so that the unit check lands after all the digits.
      if (value > (UINT64_MAX - digit) / 10) overflow = true;
      value = value * 10 + digit;
      ++digits;
    }
    std::string_view rest = text.substr(digits, kUnit.size());
    bool unit = rest.size() == kUnit.size();
    for (std::size_t i = 0; unit && i < kUnit.size(); ++i) {
      // The text is lowered before comparing, so " BYTES)" matches as well.
      unit = ToLowerAscii(rest[i]) == kUnit[i];
    }
    // At least one digit is required. An overflowing group resets found to nothing, even if an
    // earlier group matched.
    if (digits > open + 1 && unit) found = overflow ? std::nullopt : std::optional(value);
  }
  return found;
}

std::optional<std::uint64_t> ParseSizeReply(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Requiring a leading digit refuses " 12" and "+1". Only trailing spaces were trimmed.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t size = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  // A number above 2^64-1 sets ec, and trailing text such as " bytes" leaves end short; both
  // return nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return size;
}

std::string GatherErrors(const std::vector<std::string>& errors) {
  // A single error gets the singular wording. An empty vector gives "0 errors occurred:\n\n".
  std::string text = errors.size() == 1 ? std::string("1 error occurred:")
                                        : fmt::format("{} errors occurred:", errors.size());
  text += '\n';
  for (const std::string& error : errors) {
    text += "\t* ";
    text += error;
    text += '\n';
  }
  text += '\n';
  return text;
}

}  // namespace kelvo::ftp
