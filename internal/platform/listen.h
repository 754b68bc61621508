#pragma once

// How a server's listening socket is set up on each system.

namespace kelvo::platform {

// Whether a listening socket sets SO_REUSEADDR before it binds. On POSIX systems the option
// lets a restarted server bind its port while the last run's connections wait in TIME_WAIT.
// On Windows it means something else: another program could bind the same port and take
// connections meant for us, so it stays off (TIME_WAIT does not block a listener there).
#ifdef _WIN32
inline constexpr bool kReuseListenAddress = false;
#else
inline constexpr bool kReuseListenAddress = true;
#endif

}  // namespace kelvo::platform
