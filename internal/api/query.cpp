#include "internal/api/query.h"

namespace kelvo::api {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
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
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string key = FormDecode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : FormDecode(piece.substr(eq + 1));
    values[std::move(key)].push_back(std::move(value));
  }
  return values;
}

std::string MergeQuery(std::string_view raw, const Query& params) {
  QueryValues values = ParseQuery(raw);
  for (const auto& [key, value] : params) values[key] = {value};
  return EncodeQuery(values);
}

}  // namespace kelvo::api
