/*
 * Joins a base URL and a route into one text, checks it as a URL and splits it into host, port,
 * authority and request target. FormURL refuses control bytes, checks the scheme, drops the
 * fragment, cuts off the query and path, and hands the authority to ParseAuthority, which uses
 * CheckIPv6 for bracketed hosts. CheckEscapes then vets every "%" before EscapeInvalid writes
 * stray bytes as escapes. A typed query is merged with the caller's parameters through MergeQuery,
 * or only escaped when there are none. Every refusal quotes the joined text through QuoteText.
 */
#include "internal/api/url.h"

#include <fmt/format.h>

#include "internal/api/query.h"
#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

// HexDigitValue is negative for anything but a hex digit.
bool IsHex(unsigned char c) { return HexDigitValue(static_cast<char>(c)) >= 0; }
bool IsSubDelim(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}
// pchar without the escapes, plus "/" (RFC 3986 path-abempty).
bool MayStandInPath(unsigned char c) {
  return IsURLUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/';
}
bool MayStandInQuery(unsigned char c) { return MayStandInPath(c) || c == '?'; }

// Copies `part`, keeping its escapes as typed and writing every byte that `allowed` rejects
// as "%XX". The caller has checked the escapes.
template <typename Allowed>
std::string EscapeInvalid(std::string_view part, Allowed allowed) {
  // "%" always passes through, so escapes already checked by CheckEscapes stay as typed while a
  // space elsewhere becomes "%20", as in "a%20b c" giving "a%20b%20c".
  return PercentEncode(part, [&allowed](unsigned char c) { return c == '%' || allowed(c); });
}

// The first "%" not followed by two hex digits, as the parser's complaint.
std::string CheckEscapes(std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') continue;
    // Example: in "100%.d64" the "%" is followed by '.', so the complaint quotes "%.d". A "%"
    // among the last two bytes quotes only what remains, such as "%4".
    if (i + 2 >= part.size() || !IsHex(part[i + 1]) || !IsHex(part[i + 2])) {
      return fmt::format("invalid URL escape {}", QuoteText(part.substr(i, 3)));
    }
    // Skips the two digits just checked.
    i += 2;
  }
  return {};
}

// An IPv6 literal between brackets, with an optional zone ("%25eth0"); the resolver
// judges the address itself.
std::string CheckIPv6(std::string_view literal, std::string& host) {
  // The zone starts at the first "%" and must be "%25" plus at least one unreserved byte. Example:
  // "fe80::1%25eth0" gives host "fe80::1%eth0".
  std::size_t zone = literal.find('%');
  std::string_view address = literal.substr(0, zone);
  // "[]" reaches here with an empty literal.
  if (address.empty()) return "empty IPv6 address";
  for (unsigned char c : address) {
    if (!IsHex(c) && c != ':' && c != '.') {
      return fmt::format("invalid character {} in IPv6 address", QuoteText(std::string(1, c)));
    }
  }
  host = std::string(address);
  if (zone == std::string_view::npos) return {};
  std::string_view zone_id = literal.substr(zone);
  if (zone_id.substr(0, 3) != "%25" || zone_id.size() == 3) {
    return fmt::format("invalid IPv6 zone {}", QuoteText(zone_id));
  }
  for (unsigned char c : zone_id.substr(3)) {
    if (!IsURLUnreserved(c)) {
      return fmt::format("invalid character {} in IPv6 zone", QuoteText(std::string(1, c)));
    }
  }
  host += '%';
  host += zone_id.substr(3);
  return {};
}

// Splits the authority into host and port; returns the complaint, or "" when it is usable.
std::string ParseAuthority(std::string_view authority, RequestURL& url) {
  std::string_view port;
  // Any "@" refuses the authority, so user information is never split off.
  if (authority.find('@') != std::string_view::npos) {
    return "user information in the host is not supported";
  }
  if (!authority.empty() && authority.front() == '[') {
    // For "[::1]:8080", close is 4, the literal is "::1" and the rest ":8080".
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "missing ']' in host";
    if (std::string why = CheckIPv6(authority.substr(1, close - 1), url.host); !why.empty()) {
      return why;
    }
    std::string_view rest = authority.substr(close + 1);
    // After "]" only nothing or ":port" may follow.
    if (!rest.empty() && rest.front() != ':') {
      return fmt::format("invalid port {} after host", QuoteText(rest));
    }
    port = rest;
  } else {
    // The first colon ends the host. A route without a leading slash therefore joins the port:
    // "localhost:80" + "v1/version" gives port ":80v1", which the digit loop refuses.
    std::size_t colon = authority.find(':');
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon);
    if (host.empty()) return "missing host";
    for (unsigned char c : host) {
      if (!IsURLUnreserved(c) && !IsSubDelim(c)) {
        return fmt::format("invalid character {} in host name", QuoteText(std::string(1, c)));
      }
    }
    url.host = std::string(host);
  }
  // `port` is empty or ":digits"; an empty port means the default, as in "http://h:/".
  url.port = "80";
  // The range is checked after every digit, so the value never grows past 65536 before refusal.
  // Leading zeros pass and are dropped: ":08080" gives "8080".
  if (port.size() > 1) {
    std::string_view digits = port.substr(1);
    unsigned long value = 0;
    for (unsigned char c : digits) {
      if (!IsAsciiDigit(c) || (value = value * 10 + (c - '0')) > 65535) {
        return fmt::format("invalid port {} after host", QuoteText(port));
      }
    }
    url.port = std::to_string(value);
  }
  // Kept as typed, including an empty port's colon, as in "device:".
  url.authority = std::string(authority);
  return {};
}

}  // namespace

// Works byte by byte: bytes of 0x80 and above are copied unchanged, and control bytes other than
// the three named ones, and DEL, become lower-case "\xNN", so 0x7F shows as "\x7f".
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

Result<RequestURL> FormURL(std::string_view base_url, std::string_view route, const Query& query) {
  const std::string full = std::string(base_url) + std::string(route);
  // Every refusal quotes the whole joined text, so errors read parse "<url>": reason.
  auto fail = [&full](std::string_view why) {
    return Fail(fmt::format("parse {}: {}", QuoteText(full), why));
  };
  // Checked before any splitting, so a control byte anywhere, even in the fragment, fails.
  for (unsigned char c : full) {
    if (c < 0x20 || c == 0x7F) return fail("invalid control character in URL");
  }

  std::string_view rest = full;
  std::size_t colon = rest.find(':');
  // Without a colon the scheme is empty and the URL is refused as having none.
  std::string_view scheme = rest.substr(0, colon == std::string_view::npos ? 0 : colon);
  if (scheme.empty()) return fail("missing protocol scheme");
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    unsigned char c = scheme[i];
    // The first byte must be a letter and later ones letters, digits, "+", "-" or "."; any other
    // byte before the first colon means the colon sits in a path, hence that message.
    if (!IsAsciiAlpha(c) && (i == 0 || (!IsAsciiDigit(c) && c != '+' && c != '-' && c != '.'))) {
      return fail("first path segment in URL cannot contain colon");
    }
  }
  std::string lower;
  // OR-ing 0x20 lowers letters and leaves digits, "+", "-" and "." as they are, so "HTTP" becomes
  // "http".
  for (unsigned char c : scheme) lower += static_cast<char>(c | 0x20);
  if (lower != "http")
    return fail(fmt::format("unsupported protocol scheme {}", QuoteText(scheme)));
  // colon cannot be npos here, since a missing colon already failed as an empty scheme.
  rest.remove_prefix(colon + 1);
  if (rest.substr(0, 2) != "//") return fail("missing host");
  rest.remove_prefix(2);

  // The fragment is cut first, so a "?" after "#" never starts a query.
  std::size_t fragment_at = rest.find('#');
  std::string_view fragment;
  if (fragment_at != std::string_view::npos) {
    fragment = rest.substr(fragment_at + 1);
    rest = rest.substr(0, fragment_at);
  }
  std::size_t query_at = rest.find('?');
  bool has_query = query_at != std::string_view::npos;
  std::string_view raw_query = has_query ? rest.substr(query_at + 1) : std::string_view();
  rest = rest.substr(0, query_at);
  // The path starts at the first "/" after the authority; with none the path is empty and the
  // target becomes "/".
  std::size_t path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  std::string_view path =
      path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);

  RequestURL url;
  if (std::string why = ParseAuthority(authority, url); !why.empty()) return fail(why);
  // The fragment's escapes are checked even though it is dropped.
  for (std::string_view part : {path, raw_query, fragment}) {
    if (std::string why = CheckEscapes(part); !why.empty()) return fail(why);
  }

  std::string sent_path = EscapeInvalid(path, MayStandInPath);
  std::string sent_query;
  // With parameters, MergeQuery builds the whole query from the typed one and the parameters.
  // Without them the typed query is only escaped and keeps its "?" even when empty, as in
  // "/v1/x?".
  if (!query.empty()) {
    sent_query = "?" + MergeQuery(raw_query, query);
  } else if (has_query) {
    sent_query = "?" + EscapeInvalid(raw_query, MayStandInQuery);
  }
  url.target = (sent_path.empty() ? "/" : sent_path) + sent_query;
  url.text = "http://" + url.authority + sent_path + sent_query;
  return url;
}

}  // namespace kelvo::api
