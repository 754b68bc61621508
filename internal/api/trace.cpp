#include "internal/api/trace.h"

#include <nlohmann/json.hpp>

#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

constexpr std::string_view kHidden = "(hidden)";

bool NamesSecret(std::string_view name) {
  return ToLowerAscii(name).find("password") != std::string::npos;
}

void HideSecret(nlohmann::ordered_json& value) {
  if (value.is_object()) {
    for (const char* key : {"current", "default"}) {
      if (value.contains(key)) HideSecret(value[key]);
    }
  } else if (!(value.is_string() && value.get<std::string>().empty())) {
    value = std::string(kHidden);
  }
}

// Walks the reply, hiding the secrets it finds under their names.
bool HideSecrets(nlohmann::ordered_json& value) {
  bool hid = false;
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (NamesSecret(key)) {
        HideSecret(member);
        hid = true;
      } else {
        hid = HideSecrets(member) || hid;
      }
    }
  } else if (value.is_array()) {
    for (nlohmann::ordered_json& member : value) hid = HideSecrets(member) || hid;
  }
  return hid;
}

}  // namespace

std::string TracedBody(std::string_view body) {
  // Only a reply that names a secret is parsed: the others go out byte for byte.
  if (!NamesSecret(body)) return std::string(body);
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(body, nullptr, false);
  if (json.is_discarded()) return "(a reply naming a password, not shown)";
  if (!HideSecrets(json)) return std::string(body);
  return json.dump();
}

Query TracedQuery(std::string_view route, const Query& query) {
  Query traced = query;
  const std::string decoded = PercentDecode(route, true);
  if (decoded.starts_with("/v1/configs") && NamesSecret(decoded)) {
    if (auto value = traced.find("value"); value != traced.end()) value->second = kHidden;
  }
  return traced;
}

}  // namespace kelvo::api
