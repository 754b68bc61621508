/*
 * Checks HardwareWithout against a table: the empty list, single and several names, a repeated
 * name, and lists that must fail because of an unknown name, a trailing comma or the wrong case.
 */
#include "internal/sim/hardware.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvo::sim {
namespace {

TEST(HardwareWithout, NamesEachPartAndNothingElse) {
  struct Case {
    std::string list;
    std::optional<Hardware> want;
  };
  const Case cases[] = {
      {"", Hardware{}},
      {"u64", Hardware{.u64_class = false}},
      {"sampler,drive-b", Hardware{.sampler = false, .drive_b = false}},
      {"1571-1581,u64,u64", Hardware{.u64_class = false, .multi_mode_drives = false}},
      {"tape", std::nullopt},
      {"sampler,", std::nullopt},
      {"U64", std::nullopt},
  };
  // Flattens a result to four digits, or "none", so that the test needs no equality operator and a
  // mismatch shows which field differs.
  auto text = [](const std::optional<Hardware>& h) {
    if (!h) return std::string("none");
    return std::to_string(h->u64_class) + std::to_string(h->sampler) + std::to_string(h->drive_b) +
           std::to_string(h->multi_mode_drives);
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(HardwareWithout(c.list)), text(c.want)) << c.list;
  }
}

}  // namespace
}  // namespace kelvo::sim
