/*
 * Turns a device reply body into a Map in two passes. RepairJSONStrings first rewrites bad bytes
 * and lone surrogate escapes inside JSON strings. nlohmann's SAX parser then feeds its events to
 * ValueBuilder, which builds Values on a stack of open containers. ReadJSONObject reads the
 * builder's state after a failed parse (too deep, or stopped past the end) to choose one of three
 * messages. ParseJSONObject wraps it, turning an exact "null" into an empty map and dropping the
 * message.
 */
#include "internal/api/json_reader.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/util/utf8.h"

namespace kelvo::api {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The value of the four hex digits of a "\uXXXX" escape at the start of `s`, or -1.
long EscapeValue(std::string_view s) {
  // Six bytes are needed: the backslash, 'u' and four digits. Shorter or other input gives -1,
  // which falls outside both surrogate ranges, so callers need no separate check.
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    char c = s[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Builds values straight from the parser's events.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Add(Value()); }
  bool boolean(bool val) override { return Add(Value(val)); }
  // Every number becomes a double, so integers beyond 2^53 in magnitude are rounded to the nearest
  // double.
  bool number_integer(number_integer_t val) override {
    return Add(Value(static_cast<double>(val)));
  }
  bool number_unsigned(number_unsigned_t val) override {
    return Add(Value(static_cast<double>(val)));
  }
  bool number_float(number_float_t val, const string_t&) override {
    return Add(Value(static_cast<double>(val)));
  }
  bool string(string_t& val) override { return Add(Value(std::move(val))); }
  // Returning false makes sax_parse stop and return false.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(Map()); }
  // The key is parked in the innermost frame and consumed by the next Add. The stack is not empty
  // here, because start_object always pushes before a key event.
  bool key(string_t& val) override {
    stack_.back().key = std::move(val);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(List()); }
  bool end_array() override { return Close(); }
  // The position is kept for ReadJSONObject, which compares it with the text's length to tell
  // truncated text from other errors.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    error_position_ = position;
    return false;
  }

  Value& root() { return root_; }
  bool too_deep() const { return too_deep_; }
  // The byte position (counting from 1) where the parser gave up; 0 when it did not.
  std::size_t error_position() const { return error_position_; }

 private:
  struct Frame {
    Value container;
    std::string key;  // the pending key of an object
  };

  bool Open(Value container) {
    // The stack size counts the containers open so far, so the outermost object is the first
    // level. Opening at size 63 still pushes, making 64 levels, while a 65th open is refused and
    // aborts the parse.
    if (stack_.size() >= kMaxReplyDepth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(Frame{std::move(container), {}});
    return true;
  }

  bool Close() {
    // The finished container is moved out before the pop, then handed to Add so it lands in its
    // parent. When no parent is left, Add makes it the root.
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    return Add(std::move(done));
  }

  bool Add(Value value) {
    // An empty stack means a top-level scalar or the outermost container just closed.
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& top = stack_.back();
    if (top.container.Is<Map>()) {
      top.container.As<Map>()[top.key] = std::move(value);  // a later key wins
    } else {
      top.container.As<List>().push_back(std::move(value));
    }
    return true;
  }

  std::vector<Frame> stack_;
  Value root_;
  bool too_deep_ = false;
  std::size_t error_position_ = 0;
};

}  // namespace

// Tracks only whether the scan is inside a string. Outside one, every byte is copied as is;
// inside, escapes and UTF-8 sequences are checked and repaired.
std::string RepairJSONStrings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      std::string_view rest = text.substr(i);
      long value = EscapeValue(rest);
      if (value >= 0xD800 && value <= 0xDBFF) {
        long next = EscapeValue(rest.substr(6));
        if (next >= 0xDC00 && next <= 0xDFFF) {
          out += rest.substr(0, 12);
          i += 12;
          continue;
        }
      }
      if (value >= 0xD800 && value <= 0xDFFF) {
        out += "\\uFFFD";
        i += 6;
      } else {
        out += "\\u";
        i += 2;
      }
    } else if (c == '\\') {
      // The escaped character can never end the string or start a sequence.
      out += text.substr(i, 2);
      // A backslash as the final byte copies only itself, and `i` passes the end, which ends the
      // loop.
      i += 2;
    } else if (char32_t ignored = 0; std::size_t length = DecodeUTF8(text.substr(i), &ignored)) {
      out += text.substr(i, length);
      i += length;
    } else {
      // A byte starting no valid sequence becomes the three bytes of U+FFFD, and only that one
      // byte is consumed.
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

Result<Map> ReadJSONObject(std::string_view body) {
  // A byte order mark is no JSON; the parser would skip it.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return Fail("is not a JSON object");
  std::string repaired = RepairJSONStrings(body);
  ValueBuilder builder;
  if (!nlohmann::json::sax_parse(repaired, &builder)) {
    // Depth is checked first, because error_position stays 0 when the builder itself aborted.
    if (builder.too_deep()) return Fail(fmt::format("nests deeper than {} levels", kMaxReplyDepth));
    // The parser stops one past the last byte when the text ends too soon.
    const bool blank = repaired.find_first_not_of(" \t\r\n") == std::string::npos;
    // For example, `{"a":` is 5 bytes and fails at position 6, so it is reported as cut short. An
    // empty or whitespace-only body also ends early but counts as no object.
    if (builder.error_position() > repaired.size() && !blank) {
      return Fail("is JSON cut short");
    }
    return Fail("is not a JSON object");
  }
  Value& root = builder.root();
  // A top-level array or scalar parses fine but is refused here.
  if (!root.Is<Map>()) return Fail("is not a JSON object");
  return std::move(root.As<Map>());
}

std::optional<Map> ParseJSONObject(std::string_view body) {
  // Only the exact text matches; " null" goes on to ReadJSONObject and yields nullopt.
  if (body == "null") return Map();
  Result<Map> object = ReadJSONObject(body);
  if (!object) return std::nullopt;
  return std::move(*object);
}

}  // namespace kelvo::api
