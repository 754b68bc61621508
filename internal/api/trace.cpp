#include "internal/api/trace.h"

#include <nlohmann/json.hpp>

#include "internal/api/secrets.h"
#include "internal/util/ascii.h"

namespace kelvo::api {

std::string TracedBody(std::string_view body) {
  // Only a reply that may name a secret is parsed (an escape could spell the name): the
  // others go out byte for byte.
  if (!NamesPassword(body) && body.find("\\u") == std::string_view::npos) {
    return std::string(body);
  }
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(body, nullptr, false);
  if (json.is_discarded()) {
    return NamesPassword(body) ? "(a reply naming a password, not shown)" : std::string(body);
  }
  if (!HideSecretValues(json)) return std::string(body);
  return json.dump();
}

Query TracedQuery(std::string_view route, const Query& query) {
  Query traced = query;
  const std::string decoded = PercentDecode(route, true);
  if (decoded.starts_with("/v1/configs") && NamesPassword(decoded)) {
    if (auto value = traced.find("value"); value != traced.end()) value->second = kHiddenText;
  }
  return traced;
}

}  // namespace kelvo::api
