/*
 * Parses directory listings into Entry values. ParseListing splits the data into lines, drops a
 * trailing CR and any empty line, and passes each line either to ParseMlsdLine or, for LIST
 * output, to ParseListLine, which tries the Unix "ls -l" form first and then the DOS form. A line
 * that no parser accepts is dropped instead of failing the whole listing. Fields are kept as
 * offsets into the line, so a name can be taken as the rest of the line with its inner spaces
 * intact.
 */
#include "internal/ftp/listing.h"

#include <array>
#include <charconv>

#include "internal/util/ascii.h"

namespace kelvo::ftp {
namespace {

// Half-open [begin, end) offsets into the line that SplitFields was given.
struct Field {
  std::size_t begin;
  std::size_t end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsAsciiDigit(c)) return false;
  }
  return true;
}

// The whole text must be an unsigned decimal: "12a" fails because end stops short, "-1" fails
// because from_chars takes no sign for an unsigned type, and a value above the uint64 range fails
// with result_out_of_range.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits on runs of spaces and tabs. For example, "  a  b" gives {2,3} and {5,6}, and a blank line
// gives no fields.
std::vector<Field> SplitFields(std::string_view line) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    fields.push_back({begin, i});
  }
  return fields;
}

bool IsMonth(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (text.size() != 3) return false;
  std::string lower = ToLowerAscii(text);
  for (std::string_view month : kMonths) {
    if (lower == month) return true;
  }
  return false;
}

bool IsDayOfMonth(std::string_view text) {
  // One or two digits other than zero. Values such as "32" still pass, since the check is only a
  // shape test for finding the date.
  return (text.size() == 1 || text.size() == 2) && AllDigits(text) && text != "0" && text != "00";
}

// "12:00", "2:05" or a year.
bool IsTimeOrYear(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return text.size() == 4 && AllDigits(text);
  // The hour is one or two digits and the minutes exactly two. "2:05" has its colon at 1 and size
  // 4, and "12:00" has its colon at 2 and size 5.
  return (colon == 1 || colon == 2) && text.size() == colon + 3 &&
         AllDigits(text.substr(0, colon)) && AllDigits(text.substr(colon + 1));
}

bool IsUnixMode(std::string_view text) {
  // A type character, then nine permission characters. Only the first ten characters are checked,
  // so a trailing mark such as "+" after them is accepted.
  if (text.size() < 10 || std::string_view("-dlcbpsD").find(text[0]) == std::string_view::npos) {
    return false;
  }
  for (char c : text.substr(1, 9)) {
    if (std::string_view("-rwxsStTlL").find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::optional<Entry> ParseUnixLine(std::string_view line, const std::vector<Field>& fields) {
  auto text = [&](std::size_t i) {
    return line.substr(fields[i].begin, fields[i].end - fields[i].begin);
  };
  if (fields.size() < 6 || !IsUnixMode(text(0))) return std::nullopt;
  // Owner, group and link count come and go between servers; the date is the anchor. The size
  // stands just before it, or "major, minor" for a device.
  for (std::size_t i = 2; i + 3 < fields.size(); ++i) {
    if (!IsMonth(text(i)) || !IsDayOfMonth(text(i + 1)) || !IsTimeOrYear(text(i + 2))) continue;
    std::string_view size_text = text(i - 1);
    std::uint64_t size = 0;
    // A device shows "major, minor" either as one field, "4,64", or split as "4," "64". Its size
    // stays 0.
    bool device = size_text.find(',') != std::string_view::npos || text(i - 2).back() == ',';
    if (!device) {
      std::optional<std::uint64_t> parsed = ParseSize(size_text);
      // A date-like triple without a number before it is not the date, so the scan moves on to
      // later fields.
      if (!parsed) continue;
      size = *parsed;
    }
    // One character past the time field, so any further leading spaces and inner spaces stay part
    // of the name.
    std::size_t name_begin = fields[i + 2].end + 1;
    std::string_view name = line.substr(name_begin);
    Entry entry;
    entry.size = size;
    switch (text(0)[0]) {
      case 'd':
        entry.type = EntryType::kDir;
        break;
      case 'l': {
        entry.type = EntryType::kLink;
        std::size_t arrow = name.find(" -> ");
        // For "name -> target" only the name is kept.
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        break;
      }
      case '-':
        entry.type = EntryType::kFile;
        break;
      default:
        entry.type = EntryType::kOther;
    }
    if (name.empty()) return std::nullopt;
    entry.name = std::string(name);
    return entry;
  }
  return std::nullopt;
}

// "01-16-02", "01-16-2002".
bool IsDosDate(std::string_view text) {
  if (text.size() != 8 && text.size() != 10) return false;
  return AllDigits(text.substr(0, 2)) && text[2] == '-' && AllDigits(text.substr(3, 2)) &&
         text[5] == '-' && AllDigits(text.substr(6));
}

// "11:14AM", "18:26".
bool IsDosTime(std::string_view text) {
  const std::string upper = ToUpperAscii(text);
  std::string_view clock = upper;
  if (clock.size() > 2 && (clock.ends_with("AM") || clock.ends_with("PM"))) {
    clock.remove_suffix(2);
  }
  return IsTimeOrYear(clock) && clock.find(':') != std::string_view::npos;
}

std::optional<Entry> ParseDosLine(std::string_view line, const std::vector<Field>& fields) {
  auto text = [&](std::size_t i) {
    return line.substr(fields[i].begin, fields[i].end - fields[i].begin);
  };
  // DOS form: the date, then the time, then "<DIR>" or a size, then the name.
  if (fields.size() < 4 || !IsDosDate(text(0)) || !IsDosTime(text(1))) return std::nullopt;
  Entry entry;
  std::string_view kind = text(2);
  if (kind == "<DIR>" || kind == "<dir>") {
    entry.type = EntryType::kDir;
  } else {
    std::string digits;
    for (char c : kind) {
      // Thousands separators are dropped before parsing, so "1,234" gives 1234. A kind with other
      // letters fails ParseSize and the line is rejected.
      if (c != ',') digits += c;
    }
    std::optional<std::uint64_t> size = ParseSize(digits);
    if (!size) return std::nullopt;
    entry.size = *size;
  }
  // The name runs from the fourth field to the end of the line, spaces included. A directory keeps
  // the size Entry starts with.
  entry.name = std::string(line.substr(fields[3].begin));
  return entry;
}

}  // namespace

// An MLSD line is "fact=value;...; name". The first "; " separates the facts from the name, so
// later semicolons stay in the name. Facts other than type and size are ignored.
std::optional<Entry> ParseMlsdLine(std::string_view line) {
  Entry entry;
  if (!line.empty() && line[0] == ' ') {
    // No facts were sent, only the name.
    entry.name = std::string(line.substr(1));
    if (entry.name.empty()) return std::nullopt;
    return entry;
  }
  std::size_t separator = line.find("; ");
  if (separator == std::string_view::npos) return std::nullopt;
  // The facts keep their final ';', so the loop below sees every fact end at a separator.
  std::string_view facts = line.substr(0, separator + 1);
  entry.name = std::string(line.substr(separator + 2));
  if (entry.name.empty()) return std::nullopt;
  while (!facts.empty()) {
    std::size_t end = facts.find(';');
    std::string_view fact = facts.substr(0, end);
    facts = end == std::string_view::npos ? std::string_view() : facts.substr(end + 1);
    if (fact.empty()) continue;
    std::size_t equals = fact.find('=');
    // A non-empty fact without '=' rejects the whole line instead of being skipped.
    if (equals == std::string_view::npos) return std::nullopt;
    std::string name = ToLowerAscii(fact.substr(0, equals));
    std::string_view value = fact.substr(equals + 1);
    if (name == "type") {
      std::string type = ToLowerAscii(value);
      if (type == "dir" || type == "cdir" || type == "pdir") {
        entry.type = EntryType::kDir;
      } else if (type == "file") {
        entry.type = EntryType::kFile;
      } else if (type.starts_with("os.unix=slink") || type.starts_with("os.unix=symlink")) {
        entry.type = EntryType::kLink;
      } else {
        entry.type = EntryType::kOther;
      }
    } else if (name == "size" || name == "sizd") {
      std::optional<std::uint64_t> size = ParseSize(value);
      if (!size) return std::nullopt;
      entry.size = *size;
    }
  }
  return entry;
}

std::optional<Entry> ParseListLine(std::string_view line) {
  std::vector<Field> fields = SplitFields(line);
  if (std::optional<Entry> entry = ParseUnixLine(line, fields)) return entry;
  return ParseDosLine(line, fields);
}

// mlsd selects the parser for every line. Each line is cut at '\n' and a trailing '\r' is removed,
// so both CRLF and LF endings work.
std::vector<Entry> ParseListing(std::string_view data, bool mlsd) {
  std::vector<Entry> entries;
  while (!data.empty()) {
    std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::optional<Entry> entry = mlsd ? ParseMlsdLine(line) : ParseListLine(line);
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace kelvo::ftp
