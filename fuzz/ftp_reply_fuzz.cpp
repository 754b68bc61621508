// The FTP control connection as the client reads it: bytes cut into lines as the session cuts
// them, lines assembled into replies (multi-line ones included), and each reply read the ways
// the client reads replies: as features, as an EPSV port, as a PASV address, as the size a
// transfer's opening reply announces and as the number of a SIZE reply.
//
// Input: the bytes a server sends on the control connection.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "internal/ftp/reply.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "ftp_reply_fuzz: %s\n", what);
  std::abort();
}

// "h1.h2.h3.h4" with each number 0-255 in plain decimal.
bool IsDottedQuad(std::string_view host) {
  for (int part = 0; part < 4; ++part) {
    unsigned value = 256;
    auto [end, ec] = std::from_chars(host.data(), host.data() + host.size(), value);
    if (ec != std::errc() || value > 255) return false;
    host.remove_prefix(static_cast<std::size_t>(end - host.data()));
    if (part < 3) {
      if (host.empty() || host.front() != '.') return false;
      host.remove_prefix(1);
    }
  }
  return host.empty();
}

// True when some "(" of `text` is followed by `number`, leading zeros aside.
bool WrittenAfterParenthesis(std::string_view text, const std::string& number) {
  for (std::size_t open = text.find('('); open != std::string_view::npos;
       open = text.find('(', open + 1)) {
    std::size_t start = open + 1;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::string_view digits = text.substr(start, end - start);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits == number) return true;
  }
  return false;
}

void ReadAsClient(const kelvo::ftp::Reply& reply) {
  Check(reply.code >= 100 && reply.code <= 599, "reply code outside 100-599");
  Check(reply.Error().starts_with(std::to_string(reply.code) + " "), "Error() lost the code");

  kelvo::ftp::Features features = kelvo::ftp::ParseFeatures(reply);
  for (const auto& [name, params] : features) {
    Check(!name.empty(), "empty feature name");
    Check(name.find('\n') == std::string::npos && params.find('\n') == std::string::npos,
          "a feature spans lines");
  }
  if (kelvo::Result<std::uint16_t> port = kelvo::ftp::ParseEpsvPort(reply.text)) {
    Check(*port != 0, "EPSV port 0");
  }
  if (kelvo::Result<kelvo::ftp::Endpoint> endpoint = kelvo::ftp::ParsePasvEndpoint(reply.text)) {
    Check(endpoint->port != 0, "PASV port 0");
    Check(IsDottedQuad(endpoint->host), "PASV host is no IPv4 address");
  }
  if (std::optional<std::uint64_t> size = kelvo::ftp::ParseAnnouncedSize(reply.text)) {
    Check(WrittenAfterParenthesis(reply.text, std::to_string(*size)),
          "announced size not in the text");
  }
  if (std::optional<std::uint64_t> size = kelvo::ftp::ParseSizeReply(reply.text)) {
    std::string_view digits = reply.text;
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    Check(digits == std::to_string(*size), "SIZE reply number not the text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view inbox(reinterpret_cast<const char*>(data), size);
  kelvo::ftp::ReplyParser parser;
  // A line without its end is still in transit: the session would wait for more.
  for (std::size_t end; (end = inbox.find('\n')) != std::string_view::npos;) {
    std::string_view line = inbox.substr(0, end);
    inbox.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    kelvo::Result<std::optional<kelvo::ftp::Reply>> fed = parser.Feed(line);
    if (!fed) {
      Check(fed.error().starts_with("invalid reply line \"") || fed.error().ends_with(" bytes"),
            "refusal without its reason");
      return 0;  // the session gives up on the connection here
    }
    if (*fed) ReadAsClient(**fed);
  }
  return 0;
}
