#pragma once

// Just enough UTF-8 for output: the JSON writer replaces broken bytes, and column filling
// counts characters, with every byte that is not part of a valid sequence counted as one.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::output {

// Length in bytes of the valid UTF-8 sequence at the start of `s` (overlong forms,
// surrogates and code points above U+10FFFF are invalid), or 0 when the first byte does
// not start one. `code_point` receives the decoded character when the result is not 0.
std::size_t DecodeUTF8(std::string_view s, char32_t* code_point);

// Number of characters in `s`; each byte outside a valid sequence counts as one.
std::size_t CharCount(std::string_view s);

// `s` followed by spaces up to `width` characters; a longer `s` is left as it is.
std::string PadRight(std::string_view s, std::size_t width);

}  // namespace kelvo::output
