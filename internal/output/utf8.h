#pragma once

// Just enough UTF-8 for output: the JSON writer replaces broken bytes, and column filling
// counts characters, with every byte that is not part of a valid sequence counted as one.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/util/utf8.h"

namespace kelvo::output {

// Number of characters in `s`; each byte outside a valid sequence counts as one.
std::size_t CharCount(std::string_view s);

// `s` followed by spaces up to `width` characters; a longer `s` is left as it is.
std::string PadRight(std::string_view s, std::size_t width);

// `s` fit for a terminal: control characters, which could move the cursor, recolour or
// retitle the terminal, or hide what came before on the line, shown as escapes: the C0
// controls and DEL as "\x1b", the C1 controls (U+0080 to U+009F) as "\u009b". Everything
// else, broken UTF-8 included, is left as it is. With `keep_lines`, line feeds and tabs stay:
// for error texts laid out over several lines, where they move nothing already shown.
std::string EscapeControls(std::string_view s, bool keep_lines = false);

}  // namespace kelvo::output
