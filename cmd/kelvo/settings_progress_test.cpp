// The "category k of n" line: redrawn in place over what a longer line left, cut to fit a
// terminal, gone at the end; nothing at all when it is not to be shown.

#include "cmd/kelvo/settings_progress.h"

#include <string>

#include <gtest/gtest.h>

#include "internal/output/capture_for_test.h"

namespace kelvo::app {
namespace {

TEST(CategoryProgressTest, RedrawsInPlaceAndLeavesNothing) {
  const output::Captured shown = output::Capture([] {
    CategoryProgress progress(true);
    progress.Step(1, 2, "Drive A Settings");
    progress.Step(2, 2, "Tape");
  });
  const std::string first = "Reading category 1 of 2: Drive A Settings";
  const std::string second = "Reading category 2 of 2: Tape";
  EXPECT_EQ(shown.err, "\r" + first + "\r" + second +
                           std::string(first.size() - second.size(), ' ') + "\r" +
                           std::string(second.size(), ' ') + "\r");
  EXPECT_EQ(shown.out, "");

  const output::Captured cut = output::Capture([] {
    CategoryProgress progress(true);
    progress.Step(3, 19, std::string(100, 'x'));
  });
  EXPECT_EQ(cut.err.substr(0, 77),
            "\r" + std::string("Reading category 3 of 19: ") + std::string(47, 'x') + "...");

  const output::Captured hidden = output::Capture([] {
    CategoryProgress progress(false);
    progress.Step(1, 1, "Audio Mixer");
  });
  EXPECT_EQ(hidden.err, "");
}

}  // namespace
}  // namespace kelvo::app
