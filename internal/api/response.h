#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/util/value.h"

namespace kelvo::api {

// One decoded device reply.
struct Response {
  std::vector<std::string> Errors;  // the reply's `errors` texts, or "HTTP %d: %s"
  Map Data;                         // every other key of the reply's JSON object
  int StatusCode = 0;
  std::string RawBody;  // the body as received
};

// Query parameters; sent sorted by key and form-encoded.
using Query = std::map<std::string, std::string>;

}  // namespace kelvo::api
