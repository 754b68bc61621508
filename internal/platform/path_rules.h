#pragma once

// How local paths are split and joined. The rules of both systems are plain functions of
// the text, so the Windows rules run (and are tested) on every build; the unsuffixed
// functions use the rules of the system the program was built for.

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvo::platform {

enum class PathRules { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathRules kNativePathRules = PathRules::kWindows;
#else
inline constexpr PathRules kNativePathRules = PathRules::kPosix;
#endif

// '/' for POSIX, '\\' for Windows.
char Separator(PathRules rules);
// POSIX separates with '/' only; Windows with both '/' and '\\'.
bool IsSeparator(char c, PathRules rules);

// The last element of `path`: trailing separators are dropped, then everything up to and
// including the last separator (and, for Windows, a leading drive letter with its colon).
// "" gives "."; a path of separators only gives one separator.
std::string BaseNameFor(std::string_view path, PathRules rules);
std::string BaseName(std::string_view path);

// The shortest equivalent of `path` by reading it as text alone: repeated separators
// collapsed, "." elements dropped, ".." removing the element before it (and dropped right
// after the root). "" gives ".". Windows results use '\\' and keep a drive letter.
std::string CleanPathFor(std::string_view path, PathRules rules);

// Joins the non-empty parts with the separator and cleans the result; all parts empty
// gives "".
std::string JoinPathFor(PathRules rules, std::initializer_list<std::string_view> parts);
std::string JoinPath(std::initializer_list<std::string_view> parts);

}  // namespace kelvo::platform
