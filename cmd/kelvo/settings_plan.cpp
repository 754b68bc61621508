/*
 * Turns a settings file and a read of the device into a plan, and the plan into request bodies.
 * ReadDeviceSettings lists the device's categories and fetches only those the file names, matching
 * them in any case. PlanSettings compares each file item with that read through Compared, which
 * adopts the device's spelling of names, checks the value with CheckedValue and gives each entry a
 * state; a repeated item keeps its first place and takes the last value. BatchBodies groups the
 * differing entries by category, and BodyBuilder packs them into as few JSON bodies as the byte
 * and token limits allow. ShownValue hides secret values for display.
 */
#include "cmd/kelvo/settings_plan.h"

#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/settings_progress.h"
#include "cmd/kelvo/settings_value.h"
#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

using PlanJSON = nlohmann::ordered_json;

// The device takes a batch into a buffer of 32 KiB and hands its JSON parser at most 1024
// tokens (every object, key and value is one).
constexpr std::size_t kMaxBodyBytes = 32768;
constexpr std::size_t kMaxBodyTokens = 1024;

// The key of `object` that equals `name` in any case, as `object` spells it.
std::optional<std::string> KeyIgnoringCase(const PlanJSON& object, std::string_view name) {
  // A missing or non-object category counts as unknown; an exact match is tried first, then the
  // first key in the device's order that matches in any case.
  if (!object.is_object()) return std::nullopt;
  if (object.find(std::string(name)) != object.end()) return std::string(name);
  for (const auto& [key, member] : object.items()) {
    if (EqualsIgnoringAsciiCase(key, name)) return key;
  }
  return std::nullopt;
}

PlanEntry Compared(const FileSetting& setting, const DeviceSettings& device) {
  // The entry starts as kSame with no device value; `secret` is judged from the file's spelling
  // here and again from the device's below.
  PlanEntry entry{setting.category, setting.item, "",           setting.value,
                  PlanState::kSame, "",           setting.line, IsSecretItem(setting.item)};
  const std::optional<std::string> category = KeyIgnoringCase(device, setting.category);
  if (!category) {
    entry.state = PlanState::kUnknownCategory;
    return entry;
  }
  // From here on the device's spelling is used, so batch keys and readback lookups match it
  // exactly.
  entry.category = *category;
  const PlanJSON& items = device[*category];
  const std::optional<std::string> item = KeyIgnoringCase(items, setting.item);
  // An item present in the reply but not an object counts as unknown.
  if (!item || !items[*item].is_object()) {
    entry.state = PlanState::kUnknownItem;
    return entry;
  }
  entry.item = *item;
  entry.secret = IsSecretItem(*item);
  const FoundItem found{*category, *item, items[*item]};
  entry.device_value = DisplayText(found.detail.value("current", PlanJSON()));
  // The comparison uses the checked value, not the raw file text, so "0x8" in a file can equal the
  // device's 8.
  Result<std::string> checked = CheckedValue(found, setting.value);
  if (!checked) {
    entry.state = PlanState::kInvalid;
    entry.problem = checked.error();
    return entry;
  }
  entry.file_value = *checked;
  entry.state = entry.file_value == entry.device_value ? PlanState::kSame : PlanState::kDiffers;
  // Every batch is one request: an item that does not fit one alone could never go.
  const std::size_t alone = PlanJSON{{entry.category, {{entry.item, entry.file_value}}}}.dump().size();
  if (entry.state == PlanState::kDiffers && alone > kMaxBodyBytes) {
    entry.state = PlanState::kInvalid;
    entry.problem = fmt::format(
        "the value is {} bytes long; the device takes at most {} bytes in a request, names "
        "included",
        entry.file_value.size(), kMaxBodyBytes);
  }
  return entry;
}

// Builds bodies item by item, counting bytes and tokens as the compact JSON text has them.
class BodyBuilder {
 public:
  void Add(const PlanEntry& entry) {
    // Both strings are JSON-encoded, so quotes and escapes are counted as the body has them.
    const std::string category = PlanJSON(entry.category).dump();
    const std::string member =
        PlanJSON(entry.item).dump() + ":" + PlanJSON(entry.file_value).dump();
    // Comparing with the last category alone works because BatchBodies hands over each category's
    // items together.
    const bool new_category = category != last_category_;
    // A new category costs its key, a colon, braces and a comma; an item its text and a comma.
    const std::size_t bytes = member.size() + 1 + (new_category ? category.size() + 4 : 0);
    // Tokens: a new category adds its key and its object, an item its key and its value;
    // {"A":{"x":"1"}} counts 1 + 2 + 2 = 5.
    const std::size_t tokens = 2 + (new_category ? 2 : 0);
    // A body is closed only when it already holds something, so the first item always goes in;
    // after Flush the retried Add starts a new body and reopens its category.
    if (!body_.empty() && (size_ + bytes > kMaxBodyBytes || tokens_ + tokens > kMaxBodyTokens)) {
      Flush();
      return Add(entry);
    }
    if (body_.empty()) {
      body_ = "{";
      // A fresh body charges 2 bytes for the root braces and 1 token for the root object; the
      // running counts are reset only here.
      size_ = 2;  // the braces of the root
      tokens_ = 1;
    }
    // Anything past the "{" means a category is open; it is closed before the next one starts.
    if (body_.size() > 1 && new_category) body_ += "},";
    if (new_category) {
      body_ += category + ":{";
    } else {
      body_ += ",";
    }
    body_ += member;
    size_ += bytes;
    tokens_ += tokens;
    last_category_ = category;
  }

  std::vector<std::string> Done() {
    Flush();
    return std::move(bodies_);
  }

 private:
  void Flush() {
    if (body_.empty()) return;
    // The closing braces end the last category and the root.
    bodies_.push_back(body_ + "}}");
    body_.clear();
    // Clearing the last category makes the next body open its category again.
    last_category_.clear();
  }

  std::vector<std::string> bodies_;
  std::string body_;
  std::string last_category_;
  std::size_t size_ = 0;
  std::size_t tokens_ = 0;
};

}  // namespace

DeviceSettings ReadDeviceSettings(const std::vector<FileSetting>& file, std::string_view failure,
                                  CategoryProgress& progress, const api::Client* client) {
  // CheckKept passes a client holding a new password; otherwise the default device client is used.
  const api::Client& device_client = client != nullptr ? *client : Device();
  const PlanJSON names = SettingsData(CheckReply(device_client.ConfigsList(), failure))
                             .value("categories", PlanJSON::array());
  std::set<std::string> named;
  // Category names compare in lower case, but `wanted` keeps the device's spelling and order, and
  // categories the device does not list are never requested.
  for (const FileSetting& setting : file) named.insert(ToLowerAscii(setting.category));
  std::vector<std::string> wanted;
  for (const PlanJSON& name : names) {
    if (name.is_string() && named.contains(ToLowerAscii(name.get<std::string>()))) {
      wanted.push_back(name.get<std::string>());
    }
  }
  DeviceSettings device = DeviceSettings::object();
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // Progress counts from 1 to the number of categories, and is cleared once all are read.
    progress.Step(i + 1, wanted.size(), wanted[i]);
    PlanJSON data = SettingsData(CheckReply(device_client.ConfigsShow(wanted[i], "*"), failure));
    // A reply without the category gives an empty object, so every item of that category becomes
    // unknown.
    device[wanted[i]] = data.contains(wanted[i]) ? std::move(data[wanted[i]]) : PlanJSON::object();
  }
  progress.Clear();
  return device;
}

std::vector<PlanEntry> PlanSettings(const std::vector<FileSetting>& file,
                                    const DeviceSettings& device) {
  std::vector<PlanEntry> plan;
  std::map<std::string, std::size_t> seen;  // "category\nitem" in lower case -> index
  for (const FileSetting& setting : file) {
    PlanEntry entry = Compared(setting, device);
    const std::string key = ToLowerAscii(entry.category) + "\n" + ToLowerAscii(entry.item);
    // Keys use the names after Compared, so two spellings of one item count as one: the later
    // entry replaces the earlier one in its first place.
    if (auto [at, fresh] = seen.emplace(key, plan.size()); !fresh) {
      plan[at->second] = std::move(entry);
      continue;
    }
    plan.push_back(std::move(entry));
  }
  return plan;
}

std::vector<std::string> BatchBodies(const std::vector<PlanEntry>& plan) {
  // Items of one category together, categories in the order they first come.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const PlanEntry*>> by_category;
  for (const PlanEntry& entry : plan) {
    if (entry.state != PlanState::kDiffers) continue;
    // Keys are the device's spelling, so file items whose categories differ only in case share one
    // group.
    auto [at, fresh] = by_category.try_emplace(entry.category);
    if (fresh) order.push_back(entry.category);
    at->second.push_back(&entry);
  }
  BodyBuilder builder;
  for (const std::string& category : order) {
    for (const PlanEntry* entry : by_category[category]) builder.Add(*entry);
  }
  return builder.Done();
}

std::string ShownValue(const PlanEntry& entry, const std::string& value) {
  // An empty secret stays empty, so a blank password shows as blank rather than as the hidden
  // text.
  return entry.secret && !value.empty() ? std::string(kHiddenText) : value;
}

}  // namespace kelvo::app
