#pragma once

// What a settings file means for the device: each item of the file matched with the
// device's own (names in any case), its value checked as `settings set` checks one and
// written as the device spells it, and compared with the device's current value. `import`
// sends what differs; `diff` shows it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/kelvo/settings_file.h"
#include "internal/api/client.h"

namespace kelvo::app {

class CategoryProgress;

enum class PlanState {
  kSame,             // the device holds the file's value already
  kDiffers,          // the file's value is to be sent
  kUnknownCategory,  // the device has no such category
  kUnknownItem,      // the category has no such item
  kInvalid,          // the device would refuse the value (`problem` says why)
};

struct PlanEntry {
  std::string category = {};      // as the device spells it, when it knows it
  std::string item = {};          // likewise
  std::string device_value = {};  // the current value as the device shows it; "" when unknown
  std::string file_value = {};    // as the device would spell it, or as written when invalid
  PlanState state = PlanState::kSame;
  std::string problem = {};  // kInvalid: why
  int line = 0;              // where the file has it
  bool secret = false;       // a password: its values are never shown
};

// The device's categories, each with the detail of every item ("current", "values"/"min"...).
using DeviceSettings = nlohmann::ordered_json;

// Reads the detail of every item of the device's categories that `file` names, one request
// per category, in the device's order; `progress` shows each step. Ends the process through
// the formatter when the device cannot be read. `client` is the device's, unless a new
// password has to go with the requests.
DeviceSettings ReadDeviceSettings(const std::vector<FileSetting>& file, std::string_view failure,
                                  CategoryProgress& progress,
                                  const api::Client* client = nullptr);

// Every item of `file`, matched with `device` and compared, in the file's order. An item
// the file gives twice counts once, with its last value.
std::vector<PlanEntry> PlanSettings(const std::vector<FileSetting>& file,
                                    const DeviceSettings& device);

// The JSON bodies of POST /v1/configs that set every kDiffers entry: each within the
// device's limits (32 KiB, 1024 JSON tokens), {"<Category>": {"<Item>": "<value>"}}.
std::vector<std::string> BatchBodies(const std::vector<PlanEntry>& plan);

// A value as output shows it: a secret that is set as "(hidden)".
std::string ShownValue(const PlanEntry& entry, const std::string& value);

}  // namespace kelvo::app
