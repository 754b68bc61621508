#include "internal/platform/path_rules.h"

#include <vector>

namespace kelvo::platform {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of a leading volume name: a drive letter with its colon on Windows, else 0.
std::size_t VolumeLength(std::string_view path, PathRules rules) {
  if (rules == PathRules::kWindows && path.size() >= 2 && path[1] == ':' &&
      IsAsciiLetter(path[0])) {
    return 2;
  }
  return 0;
}

}  // namespace

char Separator(PathRules rules) { return rules == PathRules::kWindows ? '\\' : '/'; }

bool IsSeparator(char c, PathRules rules) {
  return c == '/' || (rules == PathRules::kWindows && c == '\\');
}

std::string BaseNameFor(std::string_view path, PathRules rules) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back(), rules)) path.remove_suffix(1);
  path.remove_prefix(VolumeLength(path, rules));
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1], rules)) {
      path.remove_prefix(i);
      break;
    }
  }
  if (path.empty()) return std::string(1, Separator(rules));
  return std::string(path);
}

std::string BaseName(std::string_view path) { return BaseNameFor(path, kNativePathRules); }

std::string CleanPathFor(std::string_view path, PathRules rules) {
  const std::size_t volume_length = VolumeLength(path, rules);
  std::string out(path.substr(0, volume_length));
  path.remove_prefix(volume_length);
  if (path.empty()) return out + ".";

  const bool rooted = IsSeparator(path.front(), rules);
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end], rules)) ++end;
    const std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);  // a relative path may climb above its start
      }
      continue;
    }
    elements.push_back(element);
  }

  const char separator = Separator(rules);
  if (rooted) out += separator;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += separator;
    out += elements[i];
  }
  if (elements.empty() && !rooted) out += '.';
  return out;
}

std::string JoinPathFor(PathRules rules, std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (any) joined += Separator(rules);
    joined += part;
    any = true;
  }
  if (!any) return "";
  return CleanPathFor(joined, rules);
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  return JoinPathFor(kNativePathRules, parts);
}

}  // namespace kelvo::platform
