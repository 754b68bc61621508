#pragma once

// The process-wide request to stop, set from a signal handler (Ctrl-C, SIGTERM) and read by
// every network wait, which then ends its step at once instead of finishing the transfer.
// Lock-free atomics only: the writer may be a signal handler.

#include <atomic>

namespace kelvo {

namespace stop_internal {
inline std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace stop_internal

// The number of the signal that asked the process to stop; 0 while none did.
inline int StopSignal() { return stop_internal::requested.load(std::memory_order_relaxed); }
inline bool StopRequested() { return StopSignal() != 0; }

// Records the request; the first signal's number is the one kept.
inline void RequestStop(int signal_number) {
  int none = 0;
  stop_internal::requested.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
}

// The exit status of a process ended by that signal: 130 for SIGINT, 143 for SIGTERM.
inline int StopExitStatus() { return 128 + StopSignal(); }

}  // namespace kelvo
