/*
 * Exercises the terminal queries against a real pseudo-terminal on POSIX and, on every platform,
 * against a pipe, the null device and a closed descriptor; OpenPipe, OpenNullDevice and CloseFd
 * give both C runtimes one spelling so the negative test is shared.
 */
#include "internal/platform/terminal.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kelvo::platform {
namespace {

#ifdef _WIN32
int OpenPipe(int fds[2]) { return _pipe(fds, 4096, _O_BINARY); }
int OpenNullDevice() { return _open("NUL", _O_WRONLY); }
void CloseFd(int fd) { _close(fd); }
#else
int OpenPipe(int fds[2]) { return pipe(fds); }
int OpenNullDevice() { return open("/dev/null", O_WRONLY); }
void CloseFd(int fd) { close(fd); }

TEST(TerminalTest, PseudoTerminalIsATerminal) {
  // The slave side can be opened only after grantpt and unlockpt; O_NOCTTY keeps the
  // pseudo-terminal from becoming the test's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(IsTerminal(slave));
  EXPECT_TRUE(TerminalShowsColors(slave));
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 57;
  // The size is set on the master and read back through the slave, so TerminalColumns must return
  // exactly the 57 set here.
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalColumns(slave), 57);
  close(slave);
  close(master);
}
#endif

// The C runtime of Windows calls NUL a character device and _isatty says yes to it; only a
// console may count.
TEST(TerminalTest, PipesNullDeviceAndClosedDescriptorsAreNot) {
  int fds[2];
  ASSERT_EQ(OpenPipe(fds), 0);
  EXPECT_FALSE(IsTerminal(fds[0]));
  EXPECT_FALSE(TerminalShowsColors(fds[1]));
  EXPECT_EQ(TerminalColumns(fds[1]), 0);
  CloseFd(fds[0]);
  CloseFd(fds[1]);

  int null = OpenNullDevice();
  ASSERT_GE(null, 0);
  EXPECT_FALSE(IsTerminal(null));
  EXPECT_FALSE(TerminalShowsColors(null));
  CloseFd(null);

  EXPECT_FALSE(IsTerminal(-1));
}

}  // namespace
}  // namespace kelvo::platform
