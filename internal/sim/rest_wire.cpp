#include "internal/sim/rest_wire.h"

#include <limits>

#include "internal/sim/text.h"

namespace kelvo::sim {
namespace {

// Size lines and trailers are short; a longer one is an attack, not a request.
constexpr std::size_t kMaxChunkLine = 1024;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string VerbOf(std::string_view word) {
  for (std::string_view verb : {"GET", "POST", "PUT", "DELETE"}) {
    if (word.substr(0, verb.size()) == verb) return std::string(verb);
  }
  return "GET";
}

// The next line of `text` (without its CR LF); `text` is left after it.
std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Digits only; a number past what 64 bits hold is kept as the largest they do, which is
// as much too large for a body as the number itself.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kMost - digit) / 10 ? kMost : value * 10 + digit;
  }
  return value;
}

// "1a2b[;extension]": nothing when it holds no hex digits or more than 15.
std::optional<std::uint64_t> ParseChunkSize(std::string_view line) {
  line = Trim(line.substr(0, line.find(';')));
  if (line.empty() || line.size() > 15) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : line) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<RequestHead> ParseRequestHead(std::string_view head) {
  const std::string_view request_line = NextLine(head);
  const std::size_t space = request_line.find(' ');
  if (request_line.empty() || space == 0) return std::nullopt;
  RequestHead parsed;
  parsed.method = VerbOf(request_line.substr(0, space));
  if (space != std::string_view::npos) {
    std::string_view rest = request_line.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    parsed.target = std::string(rest.substr(0, rest.find(' ')));
  }
  while (!head.empty() && parsed.headers.size() < kMaxHeaderLines) {
    const std::string_view line = NextLine(head);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    parsed.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                std::string(Trim(line.substr(colon + 1))));
  }
  return parsed;
}

BodyFraming FramingOf(const RequestHead& head) {
  BodyFraming framing;
  bool bad_length = false;
  for (const auto& [name, value] : head.headers) {
    if (EqualsIgnoringAsciiCase(name, "Transfer-Encoding") &&
        ToLowerAscii(value).find("chunked") != std::string::npos) {
      return {BodyFraming::Kind::kChunked, 0};
    }
    if (!EqualsIgnoringAsciiCase(name, "Content-Length")) continue;
    // A length that is no plain number ("-1", "12abc"), or two that disagree, leave the
    // body's end unknown.
    std::optional<std::uint64_t> length = ParseDecimal(value);
    if (!length || (framing.kind == BodyFraming::Kind::kLength && framing.length != *length)) {
      bad_length = true;
    } else {
      framing = {BodyFraming::Kind::kLength, *length};
    }
  }
  if (bad_length) return {BodyFraming::Kind::kInvalid, 0};
  return framing;
}

ChunkedDecoder::State ChunkedDecoder::Feed(std::string_view input, std::string& out) {
  while (!done_ && !input.empty()) {
    if (step_ == Step::kData) {
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(left_, input.size()));
      out.append(input.substr(0, take));
      input.remove_prefix(take);
      left_ -= take;
      if (left_ == 0) step_ = Step::kDataEnd;
      continue;
    }
    const std::size_t end = input.find('\n');
    line_.append(input.substr(0, end));
    if (line_.size() > kMaxChunkLine) return State::kBad;
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
    const std::string_view line = Trim(line_);
    if (step_ == Step::kSize) {
      const std::optional<std::uint64_t> size = ParseChunkSize(line);
      if (!size) return State::kBad;
      left_ = *size;
      step_ = *size == 0 ? Step::kTrailer : Step::kData;
    } else if (step_ == Step::kDataEnd) {
      if (!line.empty()) return State::kBad;
      step_ = Step::kSize;
    } else if (line.empty()) {
      done_ = true;  // the blank line after the trailers
    }
    line_.clear();
  }
  return done_ ? State::kDone : State::kMore;
}

}  // namespace kelvo::sim
