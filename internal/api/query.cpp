/*
 * Form-encodes query strings and merges them. ParseQuery splits on "&" and the first "=", decoding
 * into a sorted map of value lists, and EncodeQuery writes those lists back in key order.
 * MergeQuery chains the two, so each request parameter replaces every value the route gave its
 * key.
 */
#include "internal/api/query.h"

#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

std::string FormDecode(std::string_view text) {
  return PercentDecode(text, /*plus_is_space=*/true);
}

}  // namespace

std::string FormEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsURLUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendPercentEscape(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    for (const auto& value : list) {
      if (!out.empty()) out += '&';
      out += FormEncode(key);
      out += '=';
      out += FormEncode(value);
    }
  }
  return out;
}

QueryValues ParseQuery(std::string_view raw) {
  QueryValues values;
  while (!raw.empty()) {
    std::size_t amp = raw.find('&');
    std::string_view piece = raw.substr(0, amp);
    // Without another "&", this piece is the last one.
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    // "a=1&&b=2" skips its empty middle piece.
    if (piece.empty()) continue;
    // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c".
    std::size_t eq = piece.find('=');
    std::string key = FormDecode(piece.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : FormDecode(piece.substr(eq + 1));
    values[std::move(key)].push_back(std::move(value));
  }
  return values;
}

std::string MergeQuery(std::string_view raw, const Query& params) {
  QueryValues values = ParseQuery(raw);
  // The whole list is replaced, so a route query of "a=1&a=2" merged with a=3 gives "a=3".
  for (const auto& [key, value] : params) values[key] = {value};
  return EncodeQuery(values);
}

}  // namespace kelvo::api
