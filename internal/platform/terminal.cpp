#include "internal/platform/terminal.h"

#ifdef _WIN32

#include <io.h>
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace kelvo::platform {
namespace {

// _isatty is also true for other character devices such as NUL; only a console handle
// answers GetConsoleMode.
HANDLE ConsoleHandle(int fd) {
  if (_isatty(fd) == 0) return INVALID_HANDLE_VALUE;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

}  // namespace

bool IsTerminal(int fd) { return ConsoleHandle(fd) != INVALID_HANDLE_VALUE; }

bool TerminalShowsColors(int fd) {
  HANDLE handle = ConsoleHandle(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns(int fd) {
  HANDLE handle = ConsoleHandle(fd);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(handle, &info) == 0) return 0;
  // The visible window, not the buffer, which is often far wider.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool SetTerminalEcho(int fd, bool on) {
  HANDLE handle = ConsoleHandle(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) return false;
  mode = on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  return SetConsoleMode(handle, mode) != 0;
}

}  // namespace kelvo::platform

#else  // POSIX

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kelvo::platform {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool TerminalShowsColors(int fd) { return IsTerminal(fd); }

int TerminalColumns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool SetTerminalEcho(int fd, bool on) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  if (on) {
    settings.c_lflag |= ECHO;
  } else {
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  // Now, not after a flush: what was typed ahead is the answer.
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace kelvo::platform

#endif
