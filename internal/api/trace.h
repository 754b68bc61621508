#pragma once

// The --verbose trace of what goes to the device and what comes back. It goes to standard
// error, so that standard output carries only the command's result (a JSON document stays
// whole, a download to "-" stays the file's bytes).

#include <string>
#include <string_view>

#include "internal/api/response.h"

namespace kelvo::api {

// Writes `line`, its control characters escaped as in all output of device text (line feeds
// and tabs kept), and a line end to standard error.
void TraceLine(std::string_view line);

// What the trace shows of a reply body: a JSON body with its secrets hidden as every output
// hides them (HideSecretValues); any other body as it is.
std::string TracedBody(std::string_view body);
// What the trace shows of a request's query: a settings change of such an item has its
// `value` hidden.
Query TracedQuery(std::string_view route, const Query& query);

}  // namespace kelvo::api
