/*
 * Renders a Value as plain display text and formats doubles for display and for JSON.
 * DisplayVisitor is applied with std::visit to the value's storage, and recurses through
 * AppendDisplay for lists, maps and records, all into one output string. Both float formatters
 * take the shortest round-trip digits from std::to_chars and choose the scientific or fixed form
 * by exponent or magnitude.
 */
#include "internal/output/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace kelvo::output {
namespace {

// Non-finite numbers have no digits; text output names them.
std::string NonFiniteName(double d) {
  if (std::isnan(d)) return "NaN";
  return d > 0 ? "+Inf" : "-Inf";
}

std::string ToChars(double d, std::chars_format format) {
  char buf[64];
  // With no precision given, to_chars produces the shortest digits that read back as the same
  // double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, format);
  if (ec != std::errc()) return NonFiniteName(d);  // cannot happen for a finite double
  return std::string(buf, end);
}

// The decimal exponent of the shortest scientific form "d.ddde±XX".
int ScientificExponent(const std::string& scientific) {
  // Reads the number after 'e': "1.5e-05" gives -5, "1e+06" gives 6.
  return std::atoi(scientific.c_str() + scientific.find('e') + 1);
}

void AppendDisplay(const Value& value, std::string& out);

struct DisplayVisitor {
  std::string& out;

  // Each overload appends to the shared string instead of returning a piece, so nested values
  // build one output.
  void operator()(Value::Null) const { out += "<nil>"; }
  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(std::int64_t i) const { out += std::to_string(i); }
  void operator()(std::uint64_t u) const { out += std::to_string(u); }
  void operator()(double d) const { out += FormatDisplayFloat(d); }
  void operator()(const std::string& s) const { out += s; }
  void operator()(const List& list) const {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      AppendDisplay(list[i], out);
    }
    out += ']';
  }
  void operator()(const Map& map) const {
    out += "map[";
    bool first = true;
    for (const auto& [key, item] : map) {
      if (!first) out += ' ';
      first = false;
      out += key;
      out += ':';
      AppendDisplay(item, out);
    }
    out += ']';
  }
  // A record shows its field values in declared order, the way a plain struct prints.
  void operator()(const Record& record) const {
    out += '{';
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      if (i > 0) out += ' ';
      AppendDisplay(record.fields[i].second, out);
    }
    out += '}';
  }
};

void AppendDisplay(const Value& value, std::string& out) {
  std::visit(DisplayVisitor{out}, value.storage());
}

}  // namespace

std::string DisplayForm(const Value& value) {
  std::string out;
  AppendDisplay(value, out);
  return out;
}

std::string FormatDisplayFloat(double d) {
  if (!std::isfinite(d)) return NonFiniteName(d);
  std::string scientific = ToChars(d, std::chars_format::scientific);
  int exponent = ScientificExponent(scientific);
  // An exponent of -5 or below, or 6 and up, keeps the scientific form: 1e6 stays "1e+06", while
  // 999999 has exponent 5 and falls to fixed.
  if (exponent < -4 || exponent >= 6) return scientific;
  return ToChars(d, std::chars_format::fixed);
}

std::string FormatJSONFloat(double d) {
  if (!std::isfinite(d)) return NonFiniteName(d);
  double magnitude = std::fabs(d);
  // Zero takes the fixed branch and gives "0" or "-0".
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    std::string scientific = ToChars(d, std::chars_format::scientific);
    // "1e-07" -> "1e-7": the exponent carries no leading zeros.
    std::size_t digits = scientific.find('e') + 2;
    std::size_t zeros = 0;
    while (digits + zeros + 1 < scientific.size() && scientific[digits + zeros] == '0') ++zeros;
    scientific.erase(digits, zeros);
    return scientific;
  }
  return ToChars(d, std::chars_format::fixed);
}

}  // namespace kelvo::output
