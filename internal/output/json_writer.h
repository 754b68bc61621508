#pragma once

// The JSON document of a Value, as every JSON output of kelvo is written: two-space
// indentation, map keys in ascending byte order, record fields in declared order, and the
// HTML-safe string escaping that keeps documents safe to embed ("<" as "\u003c").

#include <string>

#include "internal/output/value.h"
#include "internal/util/result.h"

namespace kelvo::output {

// The indented document without a trailing newline, or an error for a value that has no
// JSON form (NaN or an infinity anywhere inside it).
Result<std::string> EncodeJSON(const Value& value);

// `s` as a quoted JSON string. Bytes that are not valid UTF-8 become "\ufffd", one per byte.
std::string QuoteJSON(std::string_view s);

}  // namespace kelvo::output
