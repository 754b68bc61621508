#pragma once

// Text styles of the 16-colour palette, rendered as ANSI escape sequences when colour
// output is active for the stream written to (decided once per stream, from whether it is a
// terminal and the NO_COLOR, CLICOLOR, CLICOLOR_FORCE and CI variables).

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::output {

// The stream a styled text goes to: each gets colour only when it is a terminal itself.
enum class Stream { kStdout, kStderr };

struct TextStyle {
  std::optional<int> color;  // 0-15
  bool bold = false;
  bool underline = false;

  // ESC "[" params "m" text ESC "[0m" when colour output is active for `stream` and the
  // style does anything; the text unchanged otherwise.
  std::string Apply(std::string_view text, Stream stream = Stream::kStdout) const;
};

// Whether colour output is active for `stream` in this process (decided on the first call
// for each stream).
bool ColorActive(Stream stream = Stream::kStdout);

// The palette.
extern const TextStyle kSuccessStyle;  // 10, bold
extern const TextStyle kErrorStyle;    // 9, bold
extern const TextStyle kInfoStyle;     // 14
extern const TextStyle kKeyStyle;      // 14, bold
extern const TextStyle kValueStyle;    // 15
extern const TextStyle kHeaderStyle;   // 12, bold, underline
extern const TextStyle kBulletStyle;   // 8

}  // namespace kelvo::output
