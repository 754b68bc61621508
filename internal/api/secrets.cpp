#include "internal/api/secrets.h"

#include <string>

#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

using SecretJSON = nlohmann::ordered_json;

// Hides the value a password's name stands for; an object (the item's detail) keeps its
// shape and is walked on, in case it holds further named secrets.
void HideNamedValue(SecretJSON& value) {
  if (value.is_object()) {
    for (const char* key : {"current", "default", "presets"}) {
      if (value.contains(key)) HideNamedValue(value[key]);
    }
    HideSecretValues(value);
  } else if (value.is_array()) {
    for (SecretJSON& member : value) HideNamedValue(member);
  } else if (!(value.is_string() && value.get<std::string>().empty()) && !value.is_null()) {
    value = std::string(kHiddenText);
  }
}

}  // namespace

bool NamesPassword(std::string_view name) {
  return ToLowerAscii(name).find("password") != std::string::npos;
}

bool HideSecretValues(SecretJSON& json) {
  bool hid = false;
  if (json.is_object()) {
    for (auto& [key, member] : json.items()) {
      if (NamesPassword(key)) {
        HideNamedValue(member);
        hid = true;
      } else {
        hid = HideSecretValues(member) || hid;
      }
    }
  } else if (json.is_array()) {
    for (SecretJSON& member : json) hid = HideSecretValues(member) || hid;
  }
  return hid;
}

}  // namespace kelvo::api
