/*
 * Renders every kind of output in two modes. Text mode builds each message as one string, escapes
 * control characters in outside text, and styles some pieces, then writes the string to standard
 * output or standard error. JSON mode builds a Map and encodes it through printJSON. The text-only
 * printers return without output in JSON mode. Error always ends by throwing ExitRequest, and so
 * does a failed JSON encoding.
 */
#include "internal/output/formatter.h"

#include <algorithm>
#include <string>

#include "internal/output/json_writer.h"
#include "internal/output/stream.h"
#include "internal/output/utf8.h"
#include "internal/util/stop.h"

namespace kelvo::output {
namespace {

// Held as string_view so that styled() can take the glyphs directly; only the glyph is styled,
// never the message after it.
constexpr std::string_view kCheck = "\u2713";  // ✓
constexpr std::string_view kCross = "\u2717";  // ✗
constexpr std::string_view kInfo = "\u2139";   // ℹ

// Keys of key-value lines are filled to this many characters, colon included.
constexpr std::size_t kKeyWidth = 18;

// A list whose elements are all texts prints as bullet lines; any other list by its
// display form.
bool IsTextList(const List& list) {
  // An empty list counts as a text list, so PrintData prints nothing for it in text mode.
  for (const Value& item : list) {
    if (!item.Is<std::string>()) return false;
  }
  return true;
}

}  // namespace

std::string Formatter::styled(const TextStyle& style, std::string_view text, Stream stream) const {
  // Only no_color_ is checked here; the tests expect Apply itself to leave text unchanged when
  // colour output is inactive.
  if (no_color_) return std::string(text);
  return style.Apply(text, stream);
}

void Formatter::Success(std::string_view message, const std::optional<Map>& data) const {
  if (mode_ == OutputMode::kJSON) {
    // The Map orders keys, so "data" comes before "message" in the document. The key is added only
    // when data is present, so nullopt omits it while an empty Map gives "data": {}.
    Map doc{{"message", Value(message)}, {"success", Value(true)}};
    if (data.has_value()) doc.emplace("data", *data);
    printJSON(Value(std::move(doc)));
    return;
  }
  std::string out = styled(kSuccessStyle, kCheck);
  out += ' ';
  out += EscapeControls(message);
  out += '\n';
  if (data.has_value()) {
    // One line per entry in the Map's key order; DisplayForm gives the text form, for example 1e6
    // as "1e+06".
    for (const auto& [key, value] : *data) {
      out += "  ";
      out += styled(kKeyStyle, EscapeControls(key) + ":");
      out += ' ';
      out += styled(kValueStyle, EscapeControls(DisplayForm(value)));
      out += '\n';
    }
  }
  WriteStdout(out);
}

void Formatter::Error(std::string_view message, const std::vector<std::string>& errors) const {
  if (StopRequested()) {
    // Ctrl-C or SIGTERM ended the work: one line on standard error, in either mode, saying
    // what was undone, and the status of a process ended by that signal.
    std::string line = styled(kErrorStyle, kCross, Stream::kStderr);
    line += ' ';
    line += EscapeControls(message);
    // Entries are joined onto the one line with ": " instead of bullet lines, and no hints are
    // shown on this path.
    for (const std::string& entry : errors) {
      line += ": ";
      line += EscapeControls(entry);
    }
    line += '\n';
    WriteStderr(line);
    throw ExitRequest{StopExitStatus()};
  }
  if (mode_ == OutputMode::kJSON) {
    // Each error string becomes a text Value; an empty vector still gives "errors": [].
    List list(errors.begin(), errors.end());
    printJSON(Value(Map{{"errors", Value(std::move(list))},
                        {"message", Value(message)},
                        {"success", Value(false)}}));
    // In JSON mode the error document goes to standard output, and the status is still 1.
    throw ExitRequest{1};
  }
  std::string out = styled(kErrorStyle, kCross, Stream::kStderr);
  out += ' ';
  out += styled(kErrorStyle, "Error: " + EscapeControls(message), Stream::kStderr);
  out += '\n';
  for (const std::string& entry : errors) {
    out += "  ";
    out += styled(kBulletStyle, "-", Stream::kStderr);
    out += ' ';
    // keep_lines lets entries keep their line feeds and tabs, so a multi-line reason stays laid
    // out; every other field escapes them.
    out += EscapeControls(entry, /*keep_lines=*/true);
    out += '\n';
  }
  if (hints_) {
    // Called only in text mode and only after SetHints; each hint is unstyled and starts with
    // "Hint: ".
    for (const std::string& hint : hints_(message, errors)) {
      out += "Hint: " + EscapeControls(hint) + "\n";
    }
  }
  WriteStderr(out);
  throw ExitRequest{1};
}

void Formatter::Info(std::string_view message) const {
  if (mode_ == OutputMode::kJSON) return;
  std::string out = styled(kInfoStyle, kInfo);
  out += ' ';
  out += EscapeControls(message);
  out += '\n';
  WriteStdout(out);
}

void Formatter::PrintResponse(const std::vector<std::string>& errors, const Map& data,
                              std::string_view message) const {
  if (errors.empty()) {
    Success(message, data);
    return;
  }
  // The data is dropped on failure, and " failed" is appended to the message.
  Error(std::string(message) + " failed", errors);
}

void Formatter::PrintData(const Value& value) const {
  if (mode_ == OutputMode::kJSON) {
    printJSON(value);
    return;
  }
  std::string out;
  // Unlike Success, map entries are not styled, and an empty map prints nothing.
  if (const Map* map = value.Get<Map>()) {
    for (const auto& [key, item] : *map) {
      out += "  ";
      out += EscapeControls(key);
      out += ": ";
      out += EscapeControls(DisplayForm(item));
      out += '\n';
    }
  } else if (const std::string* text = value.Get<std::string>()) {
    out = EscapeControls(*text) + "\n";
  } else if (const List* list = value.Get<List>(); list != nullptr && IsTextList(*list)) {
    for (const Value& item : *list) {
      out += "  - ";
      out += EscapeControls(item.As<std::string>());
      out += '\n';
    }
  } else {
    out = EscapeControls(DisplayForm(value)) + "\n";
  }
  WriteStdout(out);
}

void Formatter::PrintHeader(std::string_view title) const {
  if (mode_ == OutputMode::kJSON) return;
  WriteStdout(styled(kHeaderStyle, EscapeControls(title)) + "\n\n");
}

void Formatter::PrintBlankLine() const {
  if (mode_ == OutputMode::kJSON) return;
  WriteStdout("\n");
}

void Formatter::PrintLine(std::string_view line) const {
  if (mode_ == OutputMode::kJSON) return;
  WriteStdout(EscapeControls(line) + "\n");
}

void Formatter::PrintKeyValue(std::string_view key, std::string_view value) const {
  // A single pair goes through PrintKeyValues so that it gets the same width rule.
  PrintKeyValues({{std::string(key), std::string(value)}});
}

void Formatter::PrintKeyValues(const std::vector<std::pair<std::string, std::string>>& pairs) const {
  if (mode_ == OutputMode::kJSON) return;
  std::vector<std::string> keys;
  // The width starts at 18 and grows to the longest escaped key including its colon, counted in
  // characters by CharCount. Example: "Product:" (8) is padded to 18 and followed by one space, so
  // the value starts at column 21; "FPGA Version 12345:" (19) widens the block to 19.
  std::size_t width = kKeyWidth;
  for (const auto& [key, value] : pairs) {
    keys.push_back(EscapeControls(key) + ":");
    width = std::max(width, CharCount(keys.back()));
  }
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    out += "  ";
    // The filling belongs to the key's piece, so a styled key carries its spaces inside.
    out += styled(kKeyStyle, PadRight(keys[i], width));
    out += ' ';
    out += styled(kValueStyle, EscapeControls(pairs[i].second));
    out += '\n';
  }
  WriteStdout(out);
}

TextStyle Formatter::GetTitleStyle() const {
  // Only NoColor makes these plain; a JSON-mode formatter still returns the coloured styles.
  return no_color_ ? TextStyle{} : TextStyle{12, true, false};
}

TextStyle Formatter::GetSectionStyle() const {
  return no_color_ ? TextStyle{} : TextStyle{14, true, false};
}

TextStyle Formatter::GetCommandStyle() const {
  return no_color_ ? TextStyle{} : TextStyle{10, true, false};
}

TextStyle Formatter::GetFlagStyle() const {
  return no_color_ ? TextStyle{} : TextStyle{11, false, false};
}

void Formatter::printJSON(const Value& value) const {
  Result<std::string> doc = EncodeJSON(value);
  // A value with no JSON form, such as NaN, puts nothing on standard output; its error text
  // follows the prefix on standard error.
  if (!doc) {
    WriteStderr("Error marshaling JSON: " + doc.error() + "\n");
    throw ExitRequest{1};
  }
  *doc += '\n';
  WriteStdout(*doc);
}

}  // namespace kelvo::output
