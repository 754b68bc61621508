#pragma once

// A stop request that lasts for one test: the process-wide request cannot be taken back in a
// running program, but the next test of the same binary must start without one.

#include <csignal>

#include "internal/util/stop.h"

namespace kelvo::testing {

class ScopedStopRequest {
 public:
  ScopedStopRequest() = default;
  ~ScopedStopRequest() { stop_internal::requested.store(0, std::memory_order_relaxed); }
  ScopedStopRequest(const ScopedStopRequest&) = delete;
  ScopedStopRequest& operator=(const ScopedStopRequest&) = delete;

  // As Ctrl-C does.
  void Request(int signal_number = SIGINT) { RequestStop(signal_number); }
};

}  // namespace kelvo::testing
