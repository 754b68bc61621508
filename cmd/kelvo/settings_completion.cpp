// Shell completion of the device's names for the `settings` commands: categories, the items
// of a category, the allowed values of an item. The device is asked while the user waits,
// so a device that does not answer at once gets nothing offered rather than a stalled shell.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/settings_value.h"

namespace kelvo::app {
namespace {

using CompletionJSON = nlohmann::ordered_json;

// The data of a reply without errors; empty when the device cannot be asked or refuses.
CompletionJSON AskDevice(const std::function<Result<api::Response>(const api::Client&)>& ask) {
  std::optional<api::Client> device = QuickDevice(kCompletionLimit);
  if (!device) return CompletionJSON::object();
  Result<api::Response> reply = ask(*device);
  if (!reply || !reply->Errors.empty()) return CompletionJSON::object();
  return SettingsData(*reply);
}

std::vector<std::string> CategoryNames(const std::vector<std::string>&) {
  std::vector<std::string> names;
  const CompletionJSON data = AskDevice([](const api::Client& d) { return d.ConfigsList(); });
  for (const CompletionJSON& name : data.value("categories", CompletionJSON::array())) {
    if (name.is_string()) names.push_back(name.get<std::string>());
  }
  return names;
}

std::vector<std::string> ItemNames(const std::vector<std::string>& before) {
  if (before.empty()) return {};
  const CompletionJSON data =
      AskDevice([&](const api::Client& d) { return d.ConfigsShow(before[0]); });
  std::vector<std::string> names;
  std::set<std::string> seen;  // a pattern may match categories with items of one name
  for (const auto& [category, items] : data.items()) {
    if (!items.is_object()) continue;
    for (const auto& [item, value] : items.items()) {
      if (seen.insert(item).second) names.push_back(item);
    }
  }
  return names;
}

std::vector<std::string> AllowedValues(const std::vector<std::string>& before) {
  if (before.size() < 2) return {};
  const CompletionJSON data =
      AskDevice([&](const api::Client& d) { return d.ConfigsShow(before[0], before[1]); });
  std::vector<std::string> values;
  for (const FoundItem& found : FoundItems(data)) {
    for (const char* key : {"values", "presets"}) {
      for (const CompletionJSON& choice : found.detail.value(key, CompletionJSON::array())) {
        if (choice.is_string() && !choice.get<std::string>().empty()) {
          values.push_back(choice.get<std::string>());
        }
      }
    }
  }
  return values;
}

}  // namespace

std::vector<cli::ValueCompletion> SettingsNameCompletions(int count) {
  const std::vector<cli::ValueCompletion> all = {
      cli::Computed(CategoryNames), cli::Computed(ItemNames), cli::Computed(AllowedValues)};
  return {all.begin(), all.begin() + count};
}

}  // namespace kelvo::app
