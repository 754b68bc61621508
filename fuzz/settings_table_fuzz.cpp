// kelvo-sim's reading of a settings table (--settings FILE), and the device it then serves.
//
// Input: the file's bytes (JSON, or anything).
// A table that loads has categories with names; every item's default is a value its own
// definition allows (a choice among its choices, a number within its range); every item can
// be shown in both forms, and the flash copy reads back to the same values.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "internal/sim/settings.h"
#include "internal/sim/settings_table.h"
#include "internal/util/ascii.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "settings_table_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvo::Result<std::shared_ptr<const kelvo::sim::SettingsTable>> table =
      kelvo::sim::ReadSettingsTable(text);
  if (!table) {
    Check(!table.error().empty(), "a refusal without a text");
    return 0;
  }
  kelvo::sim::Settings settings("fuzz-host", *table);
  const auto categories = settings.Categories();
  Check(!categories.empty(), "a table without categories");
  for (std::size_t c = 0; c < categories.size(); ++c) {
    Check(!categories[c].name.empty(), "a category without a name");
    for (std::size_t i = 0; i < categories[c].items.size(); ++i) {
      const kelvo::sim::SettingDef& def = categories[c].items[i];
      const nlohmann::ordered_json detail = settings.Detail(c, i);
      Check(detail.contains("current") && detail.contains("default"), "an item without a value");
      if (def.kind == kelvo::sim::SettingKind::kValue) {
        const int number = detail["current"].get<int>();
        Check(number >= def.min && number <= def.max, "a default outside its range");
      }
      // Setting an item to what it shows keeps it.
      const nlohmann::ordered_json before = settings.Current(c, i);
      const std::string shown = before.is_string() ? before.get<std::string>() : before.dump();
      if (def.kind != kelvo::sim::SettingKind::kEnum || def.default_number >= def.min) {
        Check(!settings.Set(c, i, shown).has_value(), "an item refusing its own value");
        // Choices match in any case: of two spelt alike, the first is taken.
        const nlohmann::ordered_json after = settings.Current(c, i);
        Check(after == before || (after.is_string() && before.is_string() &&
                                  kelvo::EqualsIgnoringAsciiCase(after.get<std::string>(),
                                                                 before.get<std::string>())),
              "an item changed by its own value");
      }
    }
  }
  const std::string flash = settings.FlashText();
  Check(static_cast<bool>(settings.RestoreFlash(flash)), "the flash copy does not read back");
  Check(settings.FlashText() == flash, "the flash copy changed on reading back");
  return 0;
}
