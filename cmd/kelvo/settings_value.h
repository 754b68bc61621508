#pragma once

// The device's settings replies as the `settings` commands read them: the items found, the
// secrets hidden, the display forms, and the check of a new value against what the device
// says about the item.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/api/response.h"
#include "internal/api/secrets.h"
#include "internal/cli/command.h"
#include "internal/util/result.h"
#include "internal/util/value.h"

namespace kelvo::app {

using api::kHiddenText;

// Whether an item holds a secret: its name says password, in any case ("Network Password").
inline bool IsSecretItem(std::string_view item) { return api::NamesPassword(item); }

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
// How the device's menu shows the current number of an item's `detail` when its format adds
// to it ("800 ms" for 8 with "%d00 ms"); nothing when the number shows as it is, or when the
// format is not one of the device's number formats.
std::optional<std::string> ShownAs(const nlohmann::ordered_json& detail);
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

// What to report when the device holds `held` for an item after `sent` was set: nothing when
// they agree; that it cut the value (it keeps a text up to its own maximum and marks the
// cut with '*') or that it holds another value. A secret's values are not shown.
std::optional<std::string> NotKeptText(std::string_view category, std::string_view item,
                                       std::string_view sent, std::string_view held);

}  // namespace kelvo::app
