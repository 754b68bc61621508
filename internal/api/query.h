#pragma once

// Query strings: form encoding of parameters and the merge of a route's own query with the
// parameters of a request.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/response.h"

namespace kelvo::api {

// Every value of each key, keys in ascending byte order.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// Form encoding: A-Z a-z 0-9 - _ . ~ stay, a space becomes "+", every other byte "%XX".
std::string FormEncode(std::string_view text);

// "k=v&k=w&l=x" with keys in byte order and every key and value form-encoded.
std::string EncodeQuery(const QueryValues& values);

// Reads "a=1&b=2&a=3" into its keys and values ("+" as a space, "%XX" decoded). Empty pieces
// are skipped and a piece without "=" has an empty value. The text must have been checked
// for bad escapes already; a bad escape is kept literally.
QueryValues ParseQuery(std::string_view raw);

// The route's own query with each parameter replacing the values of its key, encoded.
std::string MergeQuery(std::string_view raw, const Query& params);

}  // namespace kelvo::api
