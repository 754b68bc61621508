#include "internal/platform/explorer_notice.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(ExplorerNoticeTest, OnlyALoneConsoleMeansExplorer) {
  EXPECT_TRUE(StartedFromExplorer(1));
  EXPECT_FALSE(StartedFromExplorer(0)) << "no console at all (output redirected, a service)";
  EXPECT_FALSE(StartedFromExplorer(2)) << "shared with the shell that started us";
}

}  // namespace
}  // namespace kelvo::platform
