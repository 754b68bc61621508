/*
 * Edits one value or one device table of a TOML configuration as text, so that text outside the
 * edited span is left as it was. Each public entry point reads the text through the guard into a
 * Parsed (raw text, line starts, document) and finds the table that holds the key. It builds the
 * document the edit should produce from a copy, then changes only the bytes of one value, one line
 * or one table, turning toml++ source positions into byte offsets. Checked parses the result again
 * and hands it back only when it equals that expected document. Any form a line edit cannot handle
 * ends in EditByHand's refusal.
 */
#include "internal/config/text_edit.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "internal/config/toml_guard.h"

namespace kelvo::config {
namespace {

// The refusal for a file that kelvo cannot edit without touching other lines.
tl::unexpected<std::string> EditByHand(const KeyPath& path, std::string_view why) {
  // A top-level path names the key alone; a device path points the user at its table, so device
  // "lab" gives "edit its [devices.lab] table by hand".
  if (path.device.empty()) {
    return Fail(fmt::format("cannot update {} in place: {}; edit the file by hand", path.Name(),
                            why));
  }
  return Fail(fmt::format(
      "cannot update device \"{}\" in place: {}; edit its [devices.{}] table by hand",
      path.device, why, path.device));
}

// Lowers ASCII letters only; other bytes, UTF-8 sequences included, pass unchanged, so "Port" and
// "PORT" both match the lower-case key "port".
std::string LowerKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Where each line starts, by line number from 1.
std::vector<std::size_t> LineStarts(std::string_view text) {
  // Two leading zeros make starts[n] the offset of line n, with index 0 as padding. For "a\nb"
  // this gives {0, 0, 2}. A final line break adds an entry for the empty line after it, whose
  // start equals the text size.
  std::vector<std::size_t> starts = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// The byte offset of a toml++ position, whose columns count characters from 1.
std::optional<std::size_t> OffsetOf(std::string_view text, const std::vector<std::size_t>& starts,
                                    toml::source_position position) {
  if (position.line == 0 || position.line >= starts.size() || position.column == 0) {
    return std::nullopt;
  }
  std::size_t offset = starts[position.line];
  // Walks one character at a time from the line's start, counting lead bytes only. In "é = 1",
  // column 3 is the blank at byte 2, since "é" takes two bytes.
  for (toml::source_index column = 1; offset < text.size();) {
    if (column == position.column) return offset;
    ++offset;
    // Continuation bytes belong to the character before them.
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
      ++offset;
    }
    ++column;
  }
  // Reached when the column lies past the end of the text.
  return std::nullopt;
}

// The end of the TOML string that starts at `begin`, just past its closing quote.
std::optional<std::size_t> StringEnd(std::string_view text, std::size_t begin) {
  if (begin >= text.size() || (text[begin] != '"' && text[begin] != '\'')) return std::nullopt;
  const char quote = text[begin];
  // Only basic (double-quoted) strings have backslash escapes; a literal string ends at its first
  // matching quote.
  const bool escapes = quote == '"';
  const bool multi_line = text.substr(begin, 3) == std::string(3, quote);
  for (std::size_t i = begin + (multi_line ? 3 : 1); i < text.size(); ++i) {
    // Skipping the escaped byte keeps \" from being taken as the closing quote.
    if (escapes && text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] != quote) continue;
    if (!multi_line) return i + 1;
    // A multi-line string ending in b""""" has a run of 5: two quotes are content and the end lies
    // just past the fifth. A longer run still ends after 5.
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == quote) ++run;
    // A multi-line string may end in one or two quotes of its own before the closing three.
    if (run >= 3) return i + std::min<std::size_t>(run, 5);
    // A run of one or two quotes inside a multi-line string is content; the loop's increment then
    // moves past it.
    i += run - 1;
  }
  // An unclosed string has no end.
  return std::nullopt;
}

// The end of the scalar value at `begin`: a string's closing quote, or for a number or a
// switch the first character that cannot belong to it.
std::optional<std::size_t> ValueEnd(std::string_view text, std::size_t begin,
                                    const toml::node& node) {
  if (node.is_string()) return StringEnd(text, begin);
  // Arrays, tables, dates and times get no end here, so callers refuse them.
  if (!node.is_integer() && !node.is_floating_point() && !node.is_boolean()) return std::nullopt;
  std::size_t end = begin;
  // For "port = 80 # http" with `begin` at the 8, the scan stops at the blank after 80, so only
  // "80" is replaced and the comment stays.
  while (end < text.size() && std::string_view(" \t\r\n#,}").find(text[end]) == std::string::npos)
    ++end;
  return end > begin ? std::optional(end) : std::nullopt;
}

// Of the keys spelled `key` in any case, the last written: the one the loader reads.
std::optional<toml::key> KeyIn(const toml::table& table, std::string_view key) {
  std::optional<toml::key> found;
  std::tuple<toml::source_index, toml::source_index> latest{0, 0};
  for (const auto& [name, node] : table) {
    if (LowerKey(name.str()) != key) continue;
    const std::tuple<toml::source_index, toml::source_index> position{name.source().begin.line,
                                                                      name.source().begin.column};
    if (!found || position > latest) {
      found = name;
      latest = position;
    }
  }
  return found;
}

// The first line of every table written with a header ([a], [a.b], [[a]]), sorted.
void HeaderLines(const toml::table& table, std::vector<toml::source_index>& lines) {
  for (const auto& [name, node] : table) {
    // Inline tables belong to a value line, so only tables written with their own header count;
    // tables nested in them are visited too.
    if (const toml::table* child = node.as_table(); child != nullptr && !child->is_inline()) {
      // A table with no recorded line is left out, but its children are still visited.
      if (child->source().begin.line > 0) lines.push_back(child->source().begin.line);
      HeaderLines(*child, lines);
    } else if (const toml::array* array = node.as_array(); array != nullptr) {
      // Each non-inline element of an array is one [[name]] header.
      for (const toml::node& element : *array) {
        const toml::table* entry = element.as_table();
        if (entry == nullptr || entry->is_inline()) continue;
        lines.push_back(entry->source().begin.line);
        HeaderLines(*entry, lines);
      }
    }
  }
  // Sorted at every level of the recursion, so callers can search the result with upper_bound.
  std::sort(lines.begin(), lines.end());
}

// The text being edited, its lines, and the document as read.
struct Parsed {
  std::string_view text;
  // Offsets from LineStarts over `text`, indexed by line from 1.
  std::vector<std::size_t> starts;
  // Read from the guarded copy, which Parse keeps only when it equals `text`, so its positions map
  // onto `text`.
  toml::table document;

  // A line past the last yields the text's end, which Inserted treats as appending.
  std::size_t LineStart(toml::source_index line) const {
    return line < starts.size() ? starts[line] : text.size();
  }
  // Whether `line` starts (after blanks) with `c`.
  bool LineStartsWith(toml::source_index line, char c) const {
    if (line == 0 || line >= starts.size()) return false;
    const std::size_t first = text.find_first_not_of(" \t", starts[line]);
    return first != std::string_view::npos && text[first] == c;
  }
};

Result<Parsed> Parse(std::string_view text, const KeyPath& path) {
  // The guard either fails with its own message or returns text for toml++ that may differ from
  // the input.
  Result<std::string> guarded = GuardTOMLText(text);
  if (!guarded) return Fail(fmt::format("While parsing config: {}", guarded.error()));
  Parsed parsed{text, LineStarts(text), {}};
  try {
    parsed.document = toml::parse(*guarded);
  } catch (const toml::parse_error& error) {
    return Fail(fmt::format("While parsing config: {} (line {}, column {})", error.description(),
                            error.source().begin.line, error.source().begin.column));
  }
  // The guard may rewrite a character, which would shift the positions toml++ reports.
  if (*guarded != text) return EditByHand(path, "the file holds escapes kelvo cannot place");
  return parsed;
}

// The table that holds the path's key: the document, or the device's table (nullptr when the
// file has none).
Result<const toml::table*> TableOf(const Parsed& parsed, const KeyPath& path) {
  if (path.device.empty()) return &parsed.document;
  const toml::node* node = parsed.document.at_path(fmt::format("devices.{}", path.device)).node();
  // A missing table is no error here: SetFileValue then appends one, and UnsetFileValue reports
  // the device missing.
  if (node == nullptr) return nullptr;
  const toml::table* table = node->as_table();
  if (table == nullptr || table->is_inline()) {
    return EditByHand(path, "it is written as an inline table or a value");
  }
  return table;
}

// Whatever the text looked like, the edit must read as the document intended.
Result<std::string> Checked(std::string edited, const toml::table& expected,
                            const KeyPath& path) {
  try {
    // A parse error or any difference from `expected` leads to the refusal below, so an edit that
    // changed more than intended is not returned.
    if (toml::parse(edited) == expected) return edited;
  } catch (const toml::parse_error&) {
  }
  return EditByHand(path, "the edited file would read differently");
}

void Assign(toml::table& table, std::string_view key, const FileValue& value) {
  // Each alternative of FileValue is inserted as its own TOML type, so the expected document holds
  // the same integer, boolean or string that the edited text will.
  std::visit([&](const auto& v) { table.insert_or_assign(key, v); }, value);
}

std::string Line(const KeyPath& path, const FileValue& value) {
  // Writes `path.key` as it stands; Checked refuses a key that does not read back as that single
  // key.
  return fmt::format("{} = {}\n", path.key, TOMLLiteral(value));
}

// Where a new top-level key goes: below the last top-level value, else above the first table
// and the comments that head it.
std::size_t TopLevelPlace(const Parsed& parsed) {
  std::optional<toml::source_index> last;
  for (const auto& [name, node] : parsed.document) {
    // Tables with headers and arrays of tables are written after the top-level values, so they do
    // not mark where those values end.
    if (const toml::table* table = node.as_table(); table != nullptr && !table->is_inline())
      continue;
    if (node.is_array_of_tables()) continue;
    toml::source_index line = std::max(node.source().begin.line, node.source().end.line);
    if (node.is_string()) {
      const std::optional<std::size_t> begin =
          OffsetOf(parsed.text, parsed.starts, node.source().begin);
      const std::optional<std::size_t> end = begin ? StringEnd(parsed.text, *begin) : begin;
      if (end) {
        line = static_cast<toml::source_index>(
            std::upper_bound(parsed.starts.begin() + 1, parsed.starts.end(), *end - 1) -
            parsed.starts.begin() - 1);
      }
    }
    last = std::max(last.value_or(0), line);
  }
  // Below the last value's line: the start of the next line, or the text's end.
  if (last) return parsed.LineStart(*last + 1);
  std::vector<toml::source_index> headers;
  HeaderLines(parsed.document, headers);
  // With no values and no tables, as in an empty file, the key is appended at the end.
  if (headers.empty()) return parsed.text.size();
  toml::source_index line = headers.front();
  while (line > 1 && parsed.LineStartsWith(line - 1, '#')) --line;
  return parsed.LineStart(line);
}

// The text with `line` inserted at `at`, giving a last line without a line end one first.
std::string Inserted(std::string_view text, std::size_t at, std::string_view line) {
  std::string edited(text);
  // When appending, a last line without a line end gets one first, so "a = 1" plus "b = 2\n"
  // becomes "a = 1\nb = 2\n".
  if (at >= edited.size()) {
    if (!edited.empty() && edited.back() != '\n') edited += '\n';
    return edited + std::string(line);
  }
  edited.insert(at, line);
  return edited;
}

std::string AppendedTable(std::string_view text, const KeyPath& path, const FileValue& value,
                          std::string_view note) {
  std::string edited(text);
  // One blank line separates the new table from what precedes it, while an empty file starts
  // directly with the header. "port = 80" becomes "port = 80\n\n[devices.lab]\n".
  if (!edited.empty() && edited.back() != '\n') edited += '\n';
  if (!edited.empty()) edited += '\n';
  // The device name goes into the header as it stands; Checked refuses a name that does not read
  // back as one key under devices.
  edited += fmt::format("[devices.{}]\n", path.device);
  if (!note.empty()) {
    // The note may come from the network: nothing in it may end the comment.
    std::string comment(note);
    for (char& c : comment) {
      // Control bytes, the line break among them, become blanks, so the note stays on its one
      // comment line.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    edited += fmt::format("# {}\n", comment);
  }
  return edited + Line(path, value);
}

// The new key's line, below the device table's header.
Result<std::string> AddedToDevice(const Parsed& parsed, const toml::table& table,
                                  const KeyPath& path, const FileValue& value) {
  const toml::source_index header = table.source().begin.line;
  // Placing the key below the header needs the table's recorded first line to start with '[';
  // otherwise the edit is refused.
  if (!parsed.LineStartsWith(header, '[')) {
    return EditByHand(path, "it is not written as a [devices.NAME] table");
  }
  // The key goes directly under the header, above the table's existing keys.
  return Inserted(parsed.text, parsed.LineStart(header + 1), Line(path, value));
}

}  // namespace

std::string KeyPath::Name() const {
  if (device.empty()) return key;
  // For device "lab": key "host" gives "devices.lab.host", and an empty key gives "devices.lab".
  return key.empty() ? "devices." + device : fmt::format("devices.{}.{}", device, key);
}

std::string TOMLLiteral(const FileValue& value) {
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) return fmt::format("{}", *number);
  if (const bool* on = std::get_if<bool>(&value)) return *on ? "true" : "false";
  std::string quoted = "\"";
  for (char c : std::get<std::string>(value)) {
    const auto byte = static_cast<unsigned char>(c);
    // The string a"b\c is written as "a\"b\\c".
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += fmt::format("\\u{:04X}", byte);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

Result<std::string> SetFileValue(std::string_view text, const KeyPath& path,
                                 const FileValue& value, std::string_view note) {
  Result<Parsed> parsed = Parse(text, path);
  if (!parsed) return tl::unexpected(parsed.error());
  Result<const toml::table*> table = TableOf(*parsed, path);
  if (!table) return tl::unexpected(table.error());
  // The document the edit must produce. Changes go into this copy, while the parsed document keeps
  // the original positions.
  toml::table expected = parsed->document;
  // The device has no table: build [devices.NAME] in the expected document and append it to the
  // text.
  if (*table == nullptr) {
    if (toml::node* devices = expected.get("devices"); devices != nullptr && !devices->is_table())
      return EditByHand(path, "devices is no table");
    // insert leaves an existing devices table as it is and only adds one when there is none.
    expected.insert("devices", toml::table{});
    toml::table* devices = expected["devices"].as_table();
    if (devices->is_inline()) return EditByHand(path, "devices is an inline table");
    toml::table added;
    Assign(added, path.key, value);
    devices->insert_or_assign(path.device, std::move(added));
    return Checked(AppendedTable(text, path, value, note), expected, path);
  }
  // The table in the copy that matches the one found in the original.
  toml::table* target = path.device.empty() ? &expected : expected["devices"][path.device].as_table();
  const std::optional<toml::key> key = KeyIn(**table, path.key);
  // Assigning under the spelling already in the file keeps the expected document's key the same as
  // the text's, whose key is left unchanged.
  Assign(*target, key ? key->str() : std::string_view(path.key), value);
  if (!key) {
    if (!path.device.empty()) {
      Result<std::string> added = AddedToDevice(*parsed, **table, path, value);
      if (!added) return added;
      return Checked(std::move(*added), expected, path);
    }
    return Checked(Inserted(text, TopLevelPlace(*parsed), Line(path, value)), expected, path);
  }
  // The value under the spelling KeyIn chose; its begin position is the value's first byte.
  const toml::node& node = *(*table)->get(key->str());
  const std::optional<std::size_t> begin = OffsetOf(text, parsed->starts, node.source().begin);
  const std::optional<std::size_t> end = begin ? ValueEnd(text, *begin, node) : begin;
  // Arrays, inline tables, dates, and values whose position cannot be mapped are refused.
  if (!end) {
    return EditByHand(path, fmt::format("its {} is no single value kelvo can place",
                                        path.key));
  }
  std::string edited(text);
  // Only the value's bytes are replaced, so the key, blanks and a trailing comment stay: "port =
  // 80 # http" becomes "port = 6464 # http".
  edited.replace(*begin, *end - *begin, TOMLLiteral(value));
  return Checked(std::move(edited), expected, path);
}

namespace {

// The text without the device's table: its header line down to the next table, less the
// comments that head that one.
Result<std::string> WithoutTable(const Parsed& parsed, const toml::table& table,
                                 const KeyPath& path) {
  const toml::source_index header = table.source().begin.line;
  if (!parsed.LineStartsWith(header, '[')) {
    return EditByHand(path, "it is not written as a [devices.NAME] table");
  }
  std::vector<toml::source_index> headers;
  HeaderLines(parsed.document, headers);
  // The first header after this one ends the removal; with none, everything to the end of the text
  // goes.
  auto next = std::upper_bound(headers.begin(), headers.end(), header);
  std::size_t end = parsed.text.size();
  if (next != headers.end()) {
    toml::source_index line = *next;
    while (line - 1 > header && parsed.LineStartsWith(line - 1, '#')) --line;
    end = parsed.LineStart(line);
  }
  const std::size_t begin = parsed.LineStart(header);
  std::string edited(parsed.text);
  edited.erase(begin, end - begin);
  toml::table expected = parsed.document;
  toml::table* devices = expected["devices"].as_table();
  devices->erase(path.device);
  // With its last device gone, no [devices.*] header remains, so the reparsed text has no devices
  // key at all.
  if (devices->empty()) expected.erase("devices");
  return Checked(std::move(edited), expected, path);
}

// The text without the key's line.
Result<std::string> WithoutKey(const Parsed& parsed, const toml::table& table,
                               const KeyPath& path) {
  // Counts spellings that differ only in case. Removing one of several would leave another to be
  // read, so that is refused.
  std::size_t spellings = 0;
  for (const auto& [name, node] : table) spellings += LowerKey(name.str()) == path.key ? 1 : 0;
  const std::optional<toml::key> key = KeyIn(table, path.key);
  if (!key) return Fail(fmt::format("{} is not set in the file", path.Name()));
  if (spellings > 1) return EditByHand(path, fmt::format("{} is written more than once", path.key));
  const std::string_view text = parsed.text;
  const toml::source_index line = key->source().begin.line;
  const std::optional<std::size_t> key_at = OffsetOf(text, parsed.starts, key->source().begin);
  const toml::node& node = *table.get(key->str());
  const std::optional<std::size_t> value_at = OffsetOf(text, parsed.starts, node.source().begin);
  const std::optional<std::size_t> end = value_at ? ValueEnd(text, *value_at, node) : value_at;
  const std::size_t begin = parsed.LineStart(line);
  // The key must be the first thing on its line; a dotted key such as devices.lab.port has text
  // before "port".
  if (!key_at || !end ||
      text.substr(begin, *key_at - begin).find_first_not_of(" \t") != std::string_view::npos) {
    return EditByHand(path, fmt::format("its {} does not stand on a line of its own", path.key));
  }
  // The removal ends after the line break that follows the value. For a multi-line string that is
  // the line of its closing quotes; with no break, it ends at the text's end.
  std::size_t line_end = text.find('\n', *end);
  line_end = line_end == std::string_view::npos ? text.size() : line_end + 1;
  const std::size_t rest = text.find_first_not_of(" \t\r\n", *end);
  // Anything but blanks or a comment after the value on its line is refused. A search that finds
  // nothing, or finds text only past the line end, passes.
  if (rest < line_end && text[rest] != '#') {
    return EditByHand(path, fmt::format("its {} shares its line", path.key));
  }
  std::string edited(text);
  // The whole line goes, with any comment after the value: "host = \"desk.lan\"   # the usual
  // one\n" is removed entirely.
  edited.erase(begin, line_end - begin);
  toml::table expected = parsed.document;
  toml::table* target =
      path.device.empty() ? &expected : expected["devices"][path.device].as_table();
  target->erase(key->str());
  return Checked(std::move(edited), expected, path);
}

}  // namespace

Result<std::string> UnsetFileValue(std::string_view text, const KeyPath& path) {
  Result<Parsed> parsed = Parse(text, path);
  if (!parsed) return tl::unexpected(parsed.error());
  Result<const toml::table*> table = TableOf(*parsed, path);
  if (!table) return tl::unexpected(table.error());
  // Unsetting needs an existing table; unlike SetFileValue, nothing is appended.
  if (*table == nullptr) return Fail(fmt::format("the file has no device \"{}\"", path.device));
  // An empty key names the whole device table.
  if (path.key.empty()) return WithoutTable(*parsed, **table, path);
  return WithoutKey(*parsed, **table, path);
}

}  // namespace kelvo::config
