/*
 * Turns a Value into indented JSON text and quotes lone strings the same way. Encoder::Write
 * dispatches through std::visit to one WriteKind overload per stored kind. Lists, maps and records
 * send each item back through Write one depth deeper, and NewLine indents two spaces per depth.
 * Everything is appended to one string the caller owns. The first non-finite double stops the walk
 * with a message in error(), and EncodeJSON then discards the partial text; AppendQuoted writes
 * every string value and every key.
 */
#include "internal/output/json_writer.h"

#include <cmath>
#include <string_view>

#include "internal/output/utf8.h"

namespace kelvo::output {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Characters with an escape of their own. "<", ">" and "&" are escaped so that a document
// can be embedded in HTML; U+2028 and U+2029 end lines in JavaScript.
constexpr struct {
  char32_t code_point;
  const char* escape;
} kEscapes[] = {
    {'"', "\\\""},    {'\\', "\\\\"},   {'\n', "\\n"},       {'\r', "\\r"},
    {'\t', "\\t"},    {'\b', "\\b"},    {'\f', "\\f"},       {'<', "\\u003c"},
    {'>', "\\u003e"}, {'&', "\\u0026"}, {0x2028, "\\u2028"}, {0x2029, "\\u2029"},
};

// A linear search of twelve entries; null means the code point has no escape of its own.
const char* Escape(char32_t code_point) {
  for (const auto& entry : kEscapes) {
    if (entry.code_point == code_point) return entry.escape;
  }
  return nullptr;
}

void AppendQuoted(std::string_view s, std::string& out) {
  out += '"';
  while (!s.empty()) {
    char32_t cp = 0;
    std::size_t n = DecodeUTF8(s, &cp);
    // DecodeUTF8 gives 0 where no valid sequence starts. Exactly one byte is replaced and skipped,
    // so the next byte is decoded afresh: "\xe2\x82a" gives two replacements, then "a".
    if (n == 0) {
      out += "\\ufffd";
      s.remove_prefix(1);
      continue;
    }
    if (const char* escape = Escape(cp)) {
      out += escape;
    } else if (cp < 0x20) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      // Characters with no escape are copied as their n source bytes, so multibyte text stays raw
      // UTF-8.
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  out += '"';
}

class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

  // False, with error() set, when the value has no JSON form.
  bool Write(const Value& value, int depth) {
    return std::visit([&](const auto& v) { return WriteKind(v, depth); }, value.storage());
  }

  const std::string& error() const { return error_; }

 private:
  bool WriteKind(Value::Null, int) {
    out_ += "null";
    return true;
  }
  bool WriteKind(bool b, int) {
    out_ += b ? "true" : "false";
    return true;
  }
  bool WriteKind(std::int64_t i, int) {
    out_ += std::to_string(i);
    return true;
  }
  bool WriteKind(std::uint64_t u, int) {
    out_ += std::to_string(u);
    return true;
  }
  bool WriteKind(double d, int) {
    if (!std::isfinite(d)) {
      error_ = "json: unsupported value: " + FormatDisplayFloat(d);
      return false;
    }
    out_ += FormatJSONFloat(d);
    return true;
  }
  bool WriteKind(const std::string& s, int) {
    AppendQuoted(s, out_);
    return true;
  }
  bool WriteKind(const List& list, int depth) {
    if (list.empty()) {
      out_ += "[]";
      return true;
    }
    out_ += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      NewLine(depth + 1);
      if (!Write(list[i], depth + 1)) return false;
    }
    NewLine(depth);
    out_ += ']';
    return true;
  }
  bool WriteKind(const Map& map, int depth) {
    if (map.empty()) {
      out_ += "{}";
      return true;
    }
    out_ += '{';
    bool first = true;
    // Keys come out in the Map's own iteration order; nothing here sorts them.
    for (const auto& [key, item] : map) {
      if (!WriteMember(key, item, depth, first)) return false;
      first = false;
    }
    NewLine(depth);
    out_ += '}';
    return true;
  }
  bool WriteKind(const Record& record, int depth) {
    if (record.fields.empty()) {
      out_ += "{}";
      return true;
    }
    out_ += '{';
    bool first = true;
    for (const auto& [name, item] : record.fields) {
      if (!WriteMember(name, item, depth, first)) return false;
      first = false;
    }
    NewLine(depth);
    out_ += '}';
    return true;
  }

  bool WriteMember(const std::string& key, const Value& item, int depth, bool first) {
    if (!first) out_ += ',';
    NewLine(depth + 1);
    AppendQuoted(key, out_);
    out_ += ": ";
    return Write(item, depth + 1);
  }

  void NewLine(int depth) {
    out_ += '\n';
    // Depth 2, for example, puts four spaces after the newline.
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  std::string& out_;
  std::string error_;
};

}  // namespace

Result<std::string> EncodeJSON(const Value& value) {
  std::string out;
  Encoder encoder(out);
  if (!encoder.Write(value, 0)) return Fail(encoder.error());
  return out;
}

std::string QuoteJSON(std::string_view s) {
  std::string out;
  AppendQuoted(s, out);
  return out;
}

}  // namespace kelvo::output
