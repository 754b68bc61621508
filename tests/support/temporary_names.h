#pragma once

// Upload commands with their random temporary names made comparable: every
// ".NAME.kelvo-0123abcd" becomes ".NAME.~".

#include <regex>
#include <string>
#include <vector>

namespace kelvo::testing {

inline std::string MaskTemporaryName(const std::string& line) {
  static const std::regex kTemporary(R"(\.kelvo-[0-9a-f]{8}\b)");
  return std::regex_replace(line, kTemporary, ".~");
}

inline std::vector<std::string> MaskTemporaryNames(std::vector<std::string> lines) {
  for (std::string& line : lines) line = MaskTemporaryName(line);
  return lines;
}

}  // namespace kelvo::testing
