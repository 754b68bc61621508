#pragma once

// The simulated device's settings: the current value of every item, the copy kept in flash
// and the factory defaults. Values are set from text as the device's REST service takes
// them; the flash copy is written to and read from a JSON text, which the device keeps in
// its storage folder so that a save survives a restart.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/sim/settings_table.h"
#include "internal/util/result.h"

namespace kelvo::sim {

// One item's value: the number of a kValue item, the choice index of a kEnum item, the text
// of the others.
struct SettingValue {
  int number = 0;
  std::string text;

  bool operator==(const SettingValue&) const = default;
};

class Settings {
 public:
  // Factory values; `host_name` stands in for the default the device derives from its serial.
  // The items are those of `table`, the built-in table when it is null.
  explicit Settings(std::string host_name, std::shared_ptr<const SettingsTable> table = nullptr);

  // The categories and items, in the device's order.
  std::span<const CategoryDef> Categories() const { return categories_; }

  // The index of the first category whose name matches `pattern` (any case, '*' and '?'),
  // and of the first item of a category doing so.
  std::optional<std::size_t> FindCategory(std::string_view pattern) const;
  std::optional<std::size_t> FindItem(std::size_t category, std::string_view pattern) const;

  // The item's value as the device lists it (enums as their text, numbers as numbers), and
  // with what the device says about it ("current", then "values"/"min".../"presets",
  // "default").
  nlohmann::ordered_json Current(std::size_t category, std::size_t item) const;
  nlohmann::ordered_json Detail(std::size_t category, std::size_t item) const;

  // Sets an item from text as the device does (numbers in any base, enum choices in any
  // case, long text cut with '*' last); the device's refusal text otherwise.
  std::optional<std::string> Set(std::size_t category, std::size_t item, std::string_view text);

  // Flash operations over the categories whose names match `pattern` ("*" for all). Save
  // returns the categories that differed from flash (those it wrote); load and reset every
  // category they matched, as the device lists them.
  std::vector<std::string> SaveToFlash(std::string_view pattern);
  std::vector<std::string> LoadFromFlash(std::string_view pattern);
  std::vector<std::string> ResetToDefault(std::string_view pattern);

  // The flash copy as JSON text, and read back from it; unknown names and bad values in the
  // text are passed over, so that an old or damaged file never stops the device.
  std::string FlashText() const;
  Status RestoreFlash(std::string_view text);

  // The current network password ("" for none).
  const std::string& Password() const;
  // Sets the current network password, as a flag of the simulator does.
  void SetPassword(std::string_view password);

 private:
  using Values = std::vector<std::vector<SettingValue>>;
  std::vector<std::string> Copy(const Values& from, Values& to, std::string_view pattern,
                                bool every);

  std::shared_ptr<const SettingsTable> table_;  // owns what categories_ points into, if read
  std::span<const CategoryDef> categories_;
  Values current_, flash_, factory_;
  bool has_password_ = false;
  std::size_t password_category_ = 0, password_item_ = 0;
};

}  // namespace kelvo::sim
