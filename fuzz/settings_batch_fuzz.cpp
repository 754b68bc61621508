// kelvo-sim's reading of a POST /v1/configs body and its effect on the settings.
//
// Input: the body's bytes (JSON, or anything).
// A body the parser refuses names one of its four errors and changes nothing; otherwise every
// refusal is one non-empty line, and every item still reads back as a value the device
// allows (a choice among its choices, a number within its range, text within its length).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "internal/sim/settings.h"
#include "internal/sim/settings_batch.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "settings_batch_fuzz: %s\n", what);
  std::abort();
}

void CheckItem(const kelvo::sim::SettingDef& def, const nlohmann::ordered_json& current) {
  using kelvo::sim::SettingKind;
  if (def.kind == SettingKind::kValue) {
    Check(current.is_number_integer(), "a number item without a number");
    const int number = current.get<int>();
    Check(number >= def.min && number <= def.max, "a number outside its range");
  } else if (def.kind == SettingKind::kEnum) {
    Check(current.is_string(), "a choice item without text");
    bool known = false;
    for (std::string_view choice : def.choices)
      known = known || choice == current.get<std::string>();
    Check(known, "a choice that is none of the item's");
  } else {
    Check(current.is_string(), "a text item without text");
    Check(current.get<std::string>().size() <= static_cast<std::size_t>(def.max),
          "text longer than the item keeps");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  kelvo::sim::Settings settings("fuzz-host");
  const std::string before = settings.FlashText();
  const kelvo::sim::BatchOutcome outcome = kelvo::sim::ApplySettingsBatch(settings, body);
  if (outcome.parse_error != 0) {
    Check(outcome.parse_error >= -4 && outcome.parse_error <= -1, "an unknown parser error");
    Check(!outcome.changed && outcome.errors.empty(), "a refused body that changed something");
  }
  for (const std::string& error : outcome.errors) {
    Check(!error.empty() && error.find('\n') == std::string::npos, "a refusal not on one line");
  }
  const auto categories = kelvo::sim::SettingCategories();
  for (std::size_t c = 0; c < categories.size(); ++c) {
    for (std::size_t i = 0; i < categories[c].items.size(); ++i) {
      CheckItem(categories[c].items[i], settings.Current(c, i));
    }
  }
  Check(settings.FlashText() == before, "a batch that reached the flash copy");
  return 0;
}
