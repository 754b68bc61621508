#pragma once

// The one Formatter of a process: status lines, data, headers, key-value lines and tables,
// as text for people or as JSON documents for programs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/output/style.h"
#include "internal/output/value.h"

namespace kelvo::output {

enum class OutputMode { kText = 0, kJSON = 1 };

// Thrown by Formatter::Error (and by a failed JSON encoding) once the failure is printed.
// main() catches it and exits with `status`, so destructors on the way (temporary files,
// connections) run first.
struct ExitRequest {
  int status = 1;
};

// Text mode shows every text it is handed with its control characters escaped
// (EscapeControls): much of it comes from the device, and a reply must not be able to drive
// the terminal. JSON escapes them by its own rules.
class Formatter {
 public:
  // What to advise after an error, given its message and entries: lines that say what to
  // do, or none.
  using HintSource = std::function<std::vector<std::string>(
      std::string_view message, const std::vector<std::string>& errors)>;

  Formatter(OutputMode mode, bool no_color) : mode_(mode), no_color_(no_color) {}

  // Text mode shows the hints of `source` after every error, each on a line of its own
  // below the error's own lines, so that scripts matching those keep working.
  void SetHints(HintSource source) { hints_ = std::move(source); }

  OutputMode Mode() const { return mode_; }
  bool IsJSON() const { return mode_ == OutputMode::kJSON; }
  bool NoColor() const { return no_color_; }

  // "✓ message" and one "  key: value" line per data entry; JSON {data, message, success}.
  // `data` absent (nullopt) differs from present and empty: JSON shows "data": {} only then.
  void Success(std::string_view message, const std::optional<Map>& data = std::nullopt) const;

  // After a stop request (Ctrl-C, SIGTERM): the one line "✗ message: entry: ..." on standard
  // error in either mode, then ExitRequest{128 + the signal number}. Otherwise:
  // "✗ Error: message" and "  - entry" lines on standard error, then a "Hint: ..." line per
  // hint (JSON: {errors, message, success} on standard output), then throws ExitRequest{1}.
  // Never returns.
  [[noreturn]] void Error(std::string_view message, const std::vector<std::string>& errors) const;

  // "ℹ message" on standard output; nothing in JSON mode.
  void Info(std::string_view message) const;

  // Success(message, data) when `errors` is empty, else Error(message + " failed", errors).
  void PrintResponse(const std::vector<std::string>& errors, const Map& data,
                     std::string_view message) const;

  // Data without a status line: JSON document of the value, or its text form.
  void PrintData(const Value& value) const;

  // Text mode only: a header line with an empty line below it, an aligned
  // "  key:              value" line, a line as it is, an empty line between sections.
  void PrintHeader(std::string_view title) const;
  void PrintKeyValue(std::string_view key, std::string_view value) const;
  // Key-value lines of one block, their values in one column: as wide as the usual lines, or
  // wider when a key is longer than those have room for.
  void PrintKeyValues(const std::vector<std::pair<std::string, std::string>>& pairs) const;
  void PrintLine(std::string_view line) const;
  void PrintBlankLine() const;

  // A column-aligned table (text), or a list of one map per row (JSON; "[]" with no rows).
  void PrintTable(const std::vector<std::string>& headers,
                  const std::vector<std::vector<std::string>>& rows) const;

  // The help screen's styles; plain styles when NoColor is on.
  TextStyle GetTitleStyle() const;
  TextStyle GetSectionStyle() const;
  TextStyle GetCommandStyle() const;
  TextStyle GetFlagStyle() const;

 private:
  // Writes the document of `value` and a newline to standard output; a value without a
  // JSON form is reported on standard error and throws ExitRequest{1}.
  void printJSON(const Value& value) const;
  // `text` in `style` for `stream`, or unchanged when NoColor is on.
  std::string styled(const TextStyle& style, std::string_view text,
                     Stream stream = Stream::kStdout) const;

  OutputMode mode_;
  bool no_color_;
  HintSource hints_;
};

}  // namespace kelvo::output
