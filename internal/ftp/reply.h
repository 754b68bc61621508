#pragma once

// FTP control-connection replies (RFC 959) and the pieces of a few replies that the client
// reads: features (FEAT), passive ports (EPSV, PASV).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::ftp {

struct Reply {
  int code = 0;
  // The reply's lines without their codes, joined by "\n".
  std::string text;

  // "550 No such file": how a refused reply reads inside an error.
  std::string Error() const;
};

// A multi-line reply longer than this is refused: a server that never ends one would
// otherwise grow it without bound. Real ones (FEAT, a welcome banner) stay far below.
inline constexpr std::size_t kMaxReplyText = 1 << 20;

// Assembles replies from control-connection lines. "123-" opens a multi-line reply that runs
// until a line made of the same code and a space (or the bare code).
class ReplyParser {
 public:
  // Takes one line without its line end. Returns the reply the line completes, nothing while a
  // multi-line reply is still open, or an error for a line that cannot start a reply or that
  // makes the reply's text longer than kMaxReplyText.
  Result<std::optional<Reply>> Feed(std::string_view line);

 private:
  std::optional<Reply> open_;
};

// Feature name (upper case) -> its parameters ("" when none). Only a 211 reply lists
// features: every line that begins with a space names one.
using Features = std::map<std::string, std::string>;
Features ParseFeatures(const Reply& reply);

// The port of an EPSV reply text: the number between "|||" and the last "|".
Result<std::uint16_t> ParseEpsvPort(std::string_view text);

struct Endpoint {
  std::string host;  // dotted IPv4
  std::uint16_t port = 0;
};
// The address of a PASV reply text: six numbers h1,h2,h3,h4,p1,p2, usually in parentheses.
Result<Endpoint> ParsePasvEndpoint(std::string_view text);

// The size a transfer's opening reply announces: the number in "(1234 bytes)", the last such
// group of the text. Nothing when the text holds none or the number does not fit 64 bits.
std::optional<std::uint64_t> ParseAnnouncedSize(std::string_view text);

// The size in the text of a SIZE reply ("213 174848"): decimal digits alone, trailing spaces
// aside. Nothing for any other text or a number that does not fit 64 bits.
std::optional<std::uint64_t> ParseSizeReply(std::string_view text);

// Several failures of one step as one error text: "2 errors occurred:\n\t* a\n\t* b\n\n".
std::string GatherErrors(const std::vector<std::string>& errors);

}  // namespace kelvo::ftp
