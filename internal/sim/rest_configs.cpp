// The device's settings over REST: /v1/configs lists, shows and changes them, one at a time
// or in a JSON batch, and saves them to flash, loads them from there or resets them.

#include <vector>

#include <fmt/format.h>

#include "internal/sim/rest_handlers.h"
#include "internal/sim/settings_batch.h"
#include "internal/util/ascii.h"

namespace kelvo::sim::rest {
namespace {

using Data = nlohmann::ordered_json;

// The device takes a settings batch into a buffer of this size.
constexpr std::size_t kMaxBatchBytes = 32768;

// The elements of the addressed path, each URL-decoded on its own as the device does (so
// "%2F" is a slash within one): "Drive%20A%20Settings/Drive" -> {"Drive A Settings",
// "Drive"}; none for "".
std::vector<std::string> PathElements(std::string_view path) {
  std::vector<std::string> elements;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (slash != 0) elements.push_back(PercentDecode(path.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return elements;
}

// Every category matching `elements[0]` with its items matching `elements[1]`: current
// values alone for a category, each with what the device says about it for an item.
Data MatchingSettings(const Settings& settings, const std::vector<std::string>& elements) {
  Data data = Data::object();
  const std::span<const CategoryDef> categories = settings.Categories();
  for (std::size_t c = 0; c < categories.size(); ++c) {
    if (!Storage::WildcardMatch(elements[0], categories[c].name)) continue;
    Data items = Data::object();
    for (std::size_t i = 0; i < categories[c].items.size(); ++i) {
      const std::string name(categories[c].items[i].name);
      if (elements.size() < 2) {
        items[name] = settings.Current(c, i);
      } else if (Storage::WildcardMatch(elements[1], name)) {
        items[name] = settings.Detail(c, i);
      }
    }
    data[std::string(categories[c].name)] = std::move(items);
  }
  return data;
}

Data NameList(const std::vector<std::string>& names) {
  Data list = Data::array();
  for (const std::string& name : names) list.push_back(name);
  return list;
}

}  // namespace

RestReply ConfigsGet(Device& device, const RestCall& call) {
  const std::vector<std::string> elements = PathElements(call.addressed_raw);
  if (elements.empty()) {
    Data names = Data::array();
    for (const CategoryDef& category : device.settings.Categories()) {
      names.push_back(category.name);
    }
    return JSONReply(200, {{"categories", std::move(names)}});
  }
  return JSONReply(200, MatchingSettings(device.settings, elements));
}

RestReply ConfigsSet(Device& device, const RestCall& call) {
  const std::vector<std::string> elements = PathElements(call.addressed_raw);
  if (elements.size() != 2) {
    return ErrorReply({400, fmt::format("When using the 'value' argument, the path should have "
                                        "two elements; the config category and the config "
                                        "item name. Given: '{}'",
                                        call.addressed)});
  }
  Settings& settings = device.settings;
  const std::optional<std::size_t> category = settings.FindCategory(elements[0]);
  if (!category) {
    return ErrorReply(
        {404, fmt::format("There is no config category that matches '{}'", elements[0])});
  }
  const std::optional<std::size_t> item = settings.FindItem(*category, elements[1]);
  if (!item) {
    return ErrorReply({404, fmt::format("Item '{}' not found in this configuration category [{}].",
                                        elements[1], settings.Categories()[*category].name)});
  }
  if (std::optional<std::string> refused = settings.Set(*category, *item, *call.Param("value"))) {
    return ErrorReply({400, std::move(*refused)});
  }
  device.SettingsChanged();
  return JSONReply(200);
}

RestReply ConfigsBatch(Device& device, const RestCall& call) {
  // This type in any case, as the device compares it; a charset parameter is refused.
  if (!EqualsIgnoringAsciiCase(call.content_type, "application/json")) {
    return ErrorReply({400, "Content type should be 'application/json'."});
  }
  if (call.upload->bytes.size() > kMaxBatchBytes) {
    return ErrorReply({500, "Could not buffer attachment."});
  }
  const BatchOutcome outcome = ApplySettingsBatch(device.settings, call.upload->bytes);
  if (outcome.parse_error != 0) {
    return ErrorReply(
        {400, fmt::format("JSON content could not be parsed. Error: {}", outcome.parse_error)});
  }
  if (outcome.changed) device.SettingsChanged();
  return JSONReply(outcome.errors.empty() ? 200 : 400, Data::object(), outcome.errors);
}

RestReply ConfigsFlash(Device& device, const RestCall& call) {
  const std::vector<std::string> elements = PathElements(call.addressed_raw);
  if (elements.size() > 1) return ErrorReply({400, "Path depth exceeds 1."});
  const std::string pattern = elements.empty() ? "*" : elements[0];
  Settings& settings = device.settings;
  if (call.command == "save_to_flash") {
    const std::vector<std::string> written = settings.SaveToFlash(pattern);
    if (!device.SaveSettings()) return ErrorReply({500, "Internal Error"});
    return JSONReply(200, {{"written", NameList(written)}});
  }
  const bool loading = call.command == "load_from_flash";
  const std::vector<std::string> changed =
      loading ? settings.LoadFromFlash(pattern) : settings.ResetToDefault(pattern);
  device.SettingsChanged();
  if (elements.empty()) return JSONReply(200);
  return JSONReply(200, {{loading ? "loaded" : "reset", NameList(changed)}});
}

}  // namespace kelvo::sim::rest
