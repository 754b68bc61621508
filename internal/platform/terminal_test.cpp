#include "internal/platform/terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(TerminalTest, PseudoTerminalIsATerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(IsTerminal(slave));
  EXPECT_TRUE(TerminalShowsColors(slave));
  close(slave);
  close(master);
}

TEST(TerminalTest, PipesFilesAndClosedDescriptorsAreNot) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(IsTerminal(fds[0]));
  EXPECT_FALSE(TerminalShowsColors(fds[1]));
  close(fds[0]);
  close(fds[1]);

  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(IsTerminal(null));
  close(null);

  EXPECT_FALSE(IsTerminal(-1));
}

}  // namespace
}  // namespace kelvo::platform
