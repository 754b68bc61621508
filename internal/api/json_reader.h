#pragma once

// Reading a device reply as JSON. The device's file and disk names often carry bytes that
// are not UTF-8, so strings are repaired rather than rejected.

#include <optional>
#include <string>
#include <string_view>

#include "internal/output/value.h"

namespace kelvo::api {

// The reply body as a JSON object: numbers as doubles, objects as Maps, arrays as Lists,
// the later of two equal keys winning. A body that is "null" gives an empty map. nullopt
// when the body is no JSON object (another JSON value, malformed or truncated text, nesting
// deeper than 10000 levels).
std::optional<output::Map> ParseJSONObject(std::string_view body);

// `text` with, inside JSON strings only, each byte that does not belong to a valid UTF-8
// sequence replaced by U+FFFD, and each "\u" escape of an unpaired surrogate replaced by
// "\uFFFD". Everything outside strings is left for the parser to judge.
std::string RepairJSONStrings(std::string_view text);

}  // namespace kelvo::api
