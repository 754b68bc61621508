#pragma once

// The device's settings replies as the `settings` commands read them: the items found, the
// secrets hidden, the display forms, and the check of a new value against what the device
// says about the item.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/api/response.h"
#include "internal/cli/command.h"
#include "internal/util/result.h"
#include "internal/util/value.h"

namespace kelvo::app {

// What stands in for a secret that is set.
inline constexpr std::string_view kHiddenText = "(hidden)";

// Whether an item holds a secret: its name mentions a password ("Network Password").
bool IsSecretItem(std::string_view item);

// `data` ({"<Category>": {"<Item>": value or detail}}) with every secret's value, current and
// default alike, replaced by kHiddenText (an empty one stays empty: it tells that none is set).
nlohmann::ordered_json HideSecrets(nlohmann::ordered_json data);

// A settings reply's data in the device's order, without `errors`; empty when the body is no
// JSON object.
nlohmann::ordered_json SettingsData(const api::Response& reply);

// settings_export.cpp: `settings export`.
void AddSettingsExportCommand(cli::Command& settings);
// settings_import.cpp: `settings import` and `settings diff`.
void AddSettingsImportCommands(cli::Command& settings);
// settings_completion.cpp: what the first `count` arguments of a settings command complete
// to in a shell: a category, an item of it, an allowed value of that item.
std::vector<cli::ValueCompletion> SettingsNameCompletions(int count);

// A reply's data for the formatter, in the reply's order.
Value ToValue(const nlohmann::ordered_json& json);

// A value as a line of text shows it: text as it is, numbers in decimal, nothing for null.
std::string DisplayText(const nlohmann::ordered_json& value);
// A list of choices: "OFF, -42 dB, ...", an empty choice as "".
std::string ChoiceListText(const nlohmann::ordered_json& choices);

// One item of an item reply: its category's and its own name as the device spells them.
struct FoundItem {
  std::string category;
  std::string item;
  nlohmann::ordered_json detail;  // {"current": ..., "values"/"min"/"presets"..., "default"}
};
std::vector<FoundItem> FoundItems(const nlohmann::ordered_json& data);

// "no setting matches ..." for a category and item that matched nothing.
std::string NotFoundText(std::string_view category, std::string_view item);

// `value` as the item takes it: one of its allowed values (any case; spelled as the device
// spells it), or a whole number within its range (decimal, or hex after 0x, sent in
// decimal); text as it is. Otherwise why not, with what it allows.
Result<std::string> CheckedValue(const FoundItem& item, std::string_view value);

}  // namespace kelvo::app
