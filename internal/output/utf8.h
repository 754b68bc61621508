#pragma once

// Just enough UTF-8 for output: the JSON writer replaces broken bytes, and column filling
// counts characters, with every byte that is not part of a valid sequence counted as one.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/util/escape.h"
#include "internal/util/utf8.h"

namespace kelvo::output {

// Number of characters in `s`; each byte outside a valid sequence counts as one.
std::size_t CharCount(std::string_view s);

// `s` followed by spaces up to `width` characters; a longer `s` is left as it is.
std::string PadRight(std::string_view s, std::size_t width);

// `s` fit for a terminal: the one escaping of outside text (util/escape.h).
using ::kelvo::EscapeControls;

}  // namespace kelvo::output
