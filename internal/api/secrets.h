#pragma once

// Which of the device's settings hold secrets, and how every output of kelvo hides them: the
// --verbose trace, the settings listings, diff, import and export all go by this one rule.

#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::api {

// What stands in for a secret that is set.
inline constexpr std::string_view kHiddenText = "(hidden)";

// Whether a setting holds a secret: its item's name says "password", in any case ("WiFi
// Password", "Admin PASSWORD"). A category's name decides nothing.
bool NamesPassword(std::string_view name);

// Replaces, anywhere in `json`, the value of every member whose name says password: a text
// or number by kHiddenText (an empty text stays: it tells that none is set), a list member
// by member, and in an item's detail its "current", "default" and "presets". Members of other
// names, the items of a category named for a password among them, are walked the same way.
// Whether anything was hidden.
bool HideSecretValues(nlohmann::ordered_json& json);

}  // namespace kelvo::api
