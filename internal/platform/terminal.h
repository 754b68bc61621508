#pragma once

// Terminal detection. Everything that differs between operating systems about terminals
// stays in terminal.cpp.

namespace kelvo::platform {

// Whether the file descriptor refers to a terminal (a console on Windows).
bool IsTerminal(int fd);

// Whether the file descriptor is a terminal that renders ANSI colour sequences. On POSIX
// systems every terminal does (the caller judges TERM); a Windows console does only once
// virtual-terminal processing is switched on, which this call attempts and which consoles
// older than Windows 10 refuse.
bool TerminalShowsColors(int fd);

// How many columns the terminal on the file descriptor has, or 0 when it is no terminal or
// does not say.
int TerminalColumns(int fd);

// Switches the terminal's echo of what is typed on `fd` off or back on, as for a password;
// false when `fd` is no terminal or the setting cannot be changed.
bool SetTerminalEcho(int fd, bool on);

}  // namespace kelvo::platform
