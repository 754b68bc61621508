#pragma once

// Text styles of the 16-colour palette, rendered as ANSI escape sequences when colour
// output is active for the process (decided once, from standard output and the
// NO_COLOR, CLICOLOR, CLICOLOR_FORCE and CI variables).

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::output {

struct TextStyle {
  std::optional<int> color;  // 0-15
  bool bold = false;
  bool underline = false;

  // ESC "[" params "m" text ESC "[0m" when colour output is active and the style does
  // anything; the text unchanged otherwise.
  std::string Apply(std::string_view text) const;
};

// Whether colour output is active for this process (decided on the first call).
bool ColorActive();

// The palette.
extern const TextStyle kSuccessStyle;  // 10, bold
extern const TextStyle kErrorStyle;    // 9, bold
extern const TextStyle kInfoStyle;     // 14
extern const TextStyle kKeyStyle;      // 14, bold
extern const TextStyle kValueStyle;    // 15
extern const TextStyle kHeaderStyle;   // 12, bold, underline
extern const TextStyle kBulletStyle;   // 8

}  // namespace kelvo::output
