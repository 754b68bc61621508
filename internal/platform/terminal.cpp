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

}  // namespace kelvo::platform

#else  // POSIX

#include <unistd.h>

namespace kelvo::platform {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool TerminalShowsColors(int fd) { return IsTerminal(fd); }

}  // namespace kelvo::platform

#endif
