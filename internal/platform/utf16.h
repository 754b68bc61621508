#pragma once

// Windows hands out text (the command line, environment variables) as UTF-16, while every
// string in this program is UTF-8. The conversion is written out here rather than taken
// from the system so that it behaves the same everywhere and is tested on every build.

#include <string>
#include <string_view>

namespace kelvo::platform {

// A surrogate without its partner (Windows allows them in names) becomes U+FFFD.
std::string UTF8FromUTF16(std::u16string_view text);

// A byte sequence that is not UTF-8 becomes U+FFFD, one per offending byte.
std::u16string UTF16FromUTF8(std::string_view text);

}  // namespace kelvo::platform
