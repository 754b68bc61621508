#pragma once

// The body of POST /v1/configs: {"<Category>": {"<Item>": value, ...}, ...}, applied item by
// item as the device does. Names match in any case, without wildcards; numbers are taken as
// their decimal text and null as 0. Every refusal is collected while the valid items still
// apply.

#include <string>
#include <string_view>
#include <vector>

#include "internal/sim/settings.h"

namespace kelvo::sim {

struct BatchOutcome {
  // The device's parser result when the body is no JSON it takes: -1 too many tokens (more
  // than 1024), -2 a bad character, -3 incomplete, -4 empty. 0 when it parsed.
  int parse_error = 0;
  std::vector<std::string> errors;
  bool changed = false;  // whether any item was set
};

BatchOutcome ApplySettingsBatch(Settings& settings, std::string_view body);

}  // namespace kelvo::sim
