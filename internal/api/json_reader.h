#pragma once

// Reading a device reply as JSON. The device's file and disk names often carry bytes that
// are not UTF-8, so strings are repaired rather than rejected.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/util/result.h"
#include "internal/util/value.h"

namespace kelvo::api {

// How deep a reply may nest, the reply's own object counting as one level. Replies nest a
// handful of levels. Every later step (writing JSON, the display form, freeing the value)
// recurses once per level, which must stay well within a 1 MiB stack (the Windows default);
// and indented output grows with depth times size, so a deep but short reply would print
// hundreds of megabytes.
inline constexpr std::size_t kMaxReplyDepth = 64;

// The reply body as a JSON object: numbers as doubles, objects as Maps, arrays as Lists,
// the later of two equal keys winning. A body that is "null" gives an empty map. nullopt
// when the body is no JSON object (another JSON value, malformed or truncated text, nesting
// deeper than kMaxReplyDepth levels).
std::optional<Map> ParseJSONObject(std::string_view body);

// The reply body as a JSON object, like ParseJSONObject but stricter ("null" is no object) and
// saying what is wrong: "is not a JSON object", "is JSON cut short" or "nests deeper than 64
// levels".
Result<Map> ReadJSONObject(std::string_view body);

// `text` with, inside JSON strings only, each byte that does not belong to a valid UTF-8
// sequence replaced by U+FFFD, and each "\u" escape of an unpaired surrogate replaced by
// "\uFFFD". Everything outside strings is left for the parser to judge.
std::string RepairJSONStrings(std::string_view text);

}  // namespace kelvo::api
