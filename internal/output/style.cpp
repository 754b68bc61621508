/*
 * Defines the palette constants and wraps text in one SGR escape sequence built from a style's
 * bold, underline and colour.
 */
#include "internal/output/style.h"

#include <string>

namespace kelvo::output {

// Only colours 8 to 15 are used: their sequences read the same at every colour depth.
const TextStyle kSuccessStyle{10, true, false};
const TextStyle kErrorStyle{9, true, false};
const TextStyle kInfoStyle{14, false, false};
const TextStyle kKeyStyle{14, true, false};
const TextStyle kValueStyle{15, false, false};
const TextStyle kHeaderStyle{12, true, true};
const TextStyle kBulletStyle{8, false, false};

std::string TextStyle::Apply(std::string_view text, Stream stream) const {
  // A style that sets nothing returns the text without asking ColorActive.
  if (!color.has_value() && !bold && !underline) return std::string(text);
  if (!ColorActive(stream)) return std::string(text);
  std::string params;
  const auto add = [&params](int param) {
    if (!params.empty()) params += ';';
    params += std::to_string(param);
  };
  if (bold) add(1);
  if (underline) add(4);
  // Colours 0-7 map to codes 30-37 and 8-15 to the bright codes 90-97: 9 gives 91, 14 gives 96.
  if (color.has_value()) add(*color >= 8 ? 90 + (*color - 8) : 30 + *color);
  std::string out = "\x1b[";
  out += params;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

}  // namespace kelvo::output
