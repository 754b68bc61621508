#pragma once

// Request URLs: the base URL and a route read together as one URL, checked before anything
// is sent, with the request's parameters merged into its query.

#include <string>
#include <string_view>

#include "internal/api/response.h"
#include "internal/util/result.h"

namespace kelvo::api {

struct RequestURL {
  std::string host;       // for name resolution: no brackets, an IPv6 zone as "%zone"
  std::string port;       // decimal; "80" when the URL names none
  std::string authority;  // host[:port] as written, for the Host header
  std::string target;     // path and query as they go on the request line
  std::string text;       // "http://" + authority + target: what traces and errors show
};

// Reads base_url + route as a URL: "?" starts the query, "#" a fragment that is dropped, "%"
// must start a two-hex-digit escape. Bytes that may not stand in a path or query are written
// as upper-case "%XX"; nothing else of the path changes. A non-empty `query` is merged into
// the URL's own query (its values replace those of the same key) and the whole is sent
// sorted and form-encoded; an empty one leaves the URL's query as it stands.
// Fails with the parser's reason (`parse "<url>": ...`) when the text is no usable URL.
Result<RequestURL> FormURL(std::string_view base_url, std::string_view route, const Query& query);

// `text` in double quotes, with quotes, backslashes and control bytes escaped, so that a
// URL can be shown inside an error message.
std::string QuoteText(std::string_view text);

}  // namespace kelvo::api
