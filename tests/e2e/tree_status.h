#pragma once

// The expected texts of these tests are those of the finished command tree. Top-level
// entries that this build does not have yet are listed here and left out of the
// expectations; the change that builds one removes it from the list.

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing {

inline const std::vector<std::string> kNotYetBuilt = {};

inline bool Built(std::string_view name) {
  return std::find(kNotYetBuilt.begin(), kNotYetBuilt.end(), name) == kNotYetBuilt.end();
}

// `text` without the command-list lines ("  name  summary") of entries not built yet.
inline std::string WithoutUnbuilt(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  std::string line;
  while (std::getline(lines, line)) {
    bool unbuilt = std::any_of(kNotYetBuilt.begin(), kNotYetBuilt.end(), [&](const auto& name) {
      return line.rfind("  " + name + " ", 0) == 0;
    });
    if (!unbuilt) out += line + "\n";
  }
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

}  // namespace kelvo::testing
