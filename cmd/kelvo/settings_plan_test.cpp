// Matching a settings file with the device's settings, and the batches that carry the
// changes within the device's limits.

#include "cmd/kelvo/settings_plan.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

using PlanTestJSON = nlohmann::ordered_json;

// Device settings shared by this file's tests: a choice whose values keep an aligning blank (" 0
// dB"), a number with min and max, a choice of two, and an item whose name holds "Password". The
// static is parsed on the first call only.
const DeviceSettings& PlanDevice() {
  static const DeviceSettings device = PlanTestJSON::parse(R"({
    "Audio Mixer": {"Vol Master": {"current": " 0 dB", "values": ["OFF", "-1 dB", " 0 dB"],
                                   "default": " 0 dB"}},
    "Drive A Settings": {"Drive Bus ID": {"current": 8, "min": 8, "max": 11, "format": "%d",
                                          "default": 8},
                         "Drive": {"current": "Enabled", "values": ["Disabled", "Enabled"],
                                   "default": "Enabled"}},
    "Network Settings": {"Network Password": {"current": "sekrit", "default": ""}}})");
  return device;
}

// Builds a FileSetting in member order: category, item, value, the fourth member left false, then
// the line, which defaults to 1.
FileSetting Setting(std::string category, std::string item, std::string value, int line = 1) {
  return {std::move(category), std::move(item), std::move(value), false, line};
}

// Eight file items give six entries: "VOL MASTER" comes again as "loud" and "Drive Bus ID" as
// "10", and each later value replaces the earlier one while keeping its first place. Names typed
// in any case come back as the device spells them, "enabled" becomes "Enabled" and so equals the
// device, and the device's number 8 is compared as the text "8".
TEST(SettingsPlanTest, ComparesInTheDeviceSpelling) {
  const std::vector<PlanEntry> plan = PlanSettings(
      {Setting("audio mixer", "VOL MASTER", "0 dB", 1),
       Setting("Drive A Settings", "Drive", "enabled", 2),
       Setting("Drive A Settings", "Drive Bus ID", "0x9", 3),
       Setting("Drive A Settings", "Drive Bus ID", "10", 4), Setting("Nowhere", "X", "1", 5),
       Setting("Drive A Settings", "Nope", "1", 6), Setting("Audio Mixer", "Vol Master", "loud", 7),
       Setting("Network Settings", "Network Password", "n3w", 8)},
      PlanDevice());
  struct Expected {
    std::string category, item, device, file;
    PlanState state;
  };
  const std::vector<Expected> expected = {
      // The last value of an item given twice counts, at the place of the first.
      {"Audio Mixer", "Vol Master", " 0 dB", "loud", PlanState::kInvalid},
      {"Drive A Settings", "Drive", "Enabled", "Enabled", PlanState::kSame},
      {"Drive A Settings", "Drive Bus ID", "8", "10", PlanState::kDiffers},
      {"Nowhere", "X", "", "1", PlanState::kUnknownCategory},
      {"Drive A Settings", "Nope", "", "1", PlanState::kUnknownItem},
      {"Network Settings", "Network Password", "sekrit", "n3w", PlanState::kDiffers},
  };
  // Asserted rather than expected, so that the loop below never indexes past the end of either
  // vector.
  ASSERT_EQ(plan.size(), expected.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plan[i].category, expected[i].category);
    EXPECT_EQ(plan[i].item, expected[i].item);
    EXPECT_EQ(plan[i].device_value, expected[i].device);
    EXPECT_EQ(plan[i].file_value, expected[i].file);
    EXPECT_EQ(plan[i].state, expected[i].state);
  }
  // Allowed values are joined with ", " as the device spells them, so " 0 dB" leaves two blanks
  // after the last comma.
  EXPECT_NE(plan[0].problem.find("allowed values: OFF, -1 dB,  0 dB"), std::string::npos);
  // The password's new value is hidden, while an empty value stays empty, since only a secret that
  // is set is hidden.
  EXPECT_TRUE(plan.back().secret);
  EXPECT_EQ(ShownValue(plan.back(), plan.back().file_value), "(hidden)");
  EXPECT_EQ(ShownValue(plan.back(), ""), "");
}

// The JSON tokens the device's parser counts in a body: every object, key and value.
std::size_t Tokens(const PlanTestJSON& json) {
  // One for the value itself, plus one for each member's key and the member's own count: {"C":
  // {"I": "v"}} gives 1 + (1 + (1 + (1 + 1))) = 5.
  std::size_t tokens = 1;
  if (json.is_object()) {
    for (const auto& [key, member] : json.items()) tokens += 1 + Tokens(member);
  }
  return tokens;
}

// 2000 items of two tokens each cannot fit one body of 1024 tokens, so they need at least 4
// bodies; 120 values of 2000 bytes fit at most 16 to a body of 32768 bytes, so at least 8 bodies.
TEST(SettingsPlanTest, BatchesKeepWithinTheDeviceLimits) {
  struct Case {
    const char* name;
    int categories, items;
    std::size_t value_size;
  };
  // Many small items reach the token limit first, long values the size limit.
  for (const Case& c : {Case{"one item", 1, 1, 3}, Case{"many small", 20, 100, 2},
                        Case{"long values", 3, 40, 2000}}) {
    SCOPED_TRACE(c.name);
    std::vector<PlanEntry> plan;
    // Every category gets its kDiffers items and then one kSame item named "Same", which no body
    // may carry.
    for (int k = 0; k < c.categories; ++k) {
      for (int i = 0; i < c.items; ++i) {
        PlanEntry entry;
        entry.category = fmt::format("Category {}", k);
        entry.item = fmt::format("Item {}", i);
        // Each value repeats one letter, 'a' for Item 0, so Item 0 can be checked whole after the
        // split.
        entry.file_value = std::string(c.value_size, static_cast<char>('a' + i % 26));
        entry.state = PlanState::kDiffers;
        plan.push_back(entry);
      }
      plan.push_back({.category = fmt::format("Category {}", k),
                      .item = "Same",
                      .device_value = "x",
                      .file_value = "x",
                      .state = PlanState::kSame});
    }
    // The bodies merged back: a category may be split over several bodies, but an item found twice
    // fails the check below.
    PlanTestJSON sent = PlanTestJSON::object();
    std::size_t items = 0;
    for (const std::string& body : BatchBodies(plan)) {
      EXPECT_LE(body.size(), 32768u);
      const PlanTestJSON json = PlanTestJSON::parse(body);
      EXPECT_LE(Tokens(json), 1024u);
      for (const auto& [category, members] : json.items()) {
        for (const auto& [item, value] : members.items()) {
          EXPECT_FALSE(sent[category].contains(item)) << category << " / " << item;
          sent[category][item] = value;
          ++items;
        }
      }
    }
    // Each kDiffers item arrives exactly once across all bodies, unchanged, and the kSame item
    // never.
    EXPECT_EQ(items, static_cast<std::size_t>(c.categories * c.items));
    EXPECT_EQ(sent["Category 0"]["Item 0"], std::string(c.value_size, 'a'));
    EXPECT_FALSE(sent["Category 0"].contains("Same"));
  }
}

}  // namespace
}  // namespace kelvo::app
