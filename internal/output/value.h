#pragma once

// The display forms of a Value (internal/util/value.h), the data the formatter is handed.

#include <string>

#include "internal/util/value.h"

namespace kelvo::output {

using kelvo::List;
using kelvo::Map;
using kelvo::Record;
using kelvo::Value;

// The plain-text display form used by text output wherever a value is shown:
// "8", "0.5", "1e+06", "true", "<nil>", "[a b]", "map[a:1 b:2]".
std::string DisplayForm(const Value& value);

// The shortest decimal text that reads back as the same double. Display form uses the
// exponent form when the decimal exponent is below -4 or 6 or more ("1e+06", "1.5e-05");
// JSON form when the magnitude is below 1e-6 or 1e21 or more ("1e-7", "1e+21"). Neither
// has a form for NaN or infinities: display form names them ("NaN", "+Inf", "-Inf"), and
// the JSON writer refuses them before it gets here.
std::string FormatDisplayFloat(double d);
std::string FormatJSONFloat(double d);

}  // namespace kelvo::output
