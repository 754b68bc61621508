/*
 * Time helpers for waiting on the device: parsing and showing wait times, a pause that ends early
 * on a stop request, and a client whose timeout ends no later than a deadline.
 */
#include "cmd/kelvo/wait.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <thread>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "internal/util/stop.h"

namespace kelvo::app {

api::Client DeviceUntil(std::chrono::steady_clock::time_point until) {
  api::Client client = Device();
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  // Example: 300 ms left with a 5 s timeout gives 300 ms, and a deadline already past gives 1 ms.
  // The client's own timeout stays the upper cap.
  client.Timeout = std::clamp(left, std::chrono::milliseconds(1), client.Timeout);
  return client;
}

Result<std::chrono::milliseconds> ParseWaitTime(std::string_view text) {
  const auto invalid = [&text]() -> Result<std::chrono::milliseconds> {
    return tl::unexpected(fmt::format(
        "\"{}\" is no time: give a number with ms, s or m (\"500ms\", \"30s\", \"2m\")", text));
  };
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, number);
  // from_chars accepts only an optional '-' and digits, so "+5", "1.5s" (unit ".5s") and an int64
  // overflow all end as invalid.
  if (error != std::errc() || rest == text.data()) return invalid();
  const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
  std::int64_t scale = 0;
  // A bare number counts as seconds.
  if (unit.empty() || unit == "s") {
    scale = 1000;
  } else if (unit == "ms") {
    scale = 1;
  } else if (unit == "m") {
    scale = 60 * 1000;
  } else {
    return invalid();
  }
  constexpr std::int64_t kDay = 24 * 60 * 60 * 1000;
  // The bound divides instead of multiplying, so number * scale cannot overflow. The limits are
  // 1440m, 86400s or 86400000ms.
  if (number <= 0 || number > kDay / scale) {
    return tl::unexpected(
        fmt::format("\"{}\" is out of range: give a time above 0 and up to a day", text));
  }
  return std::chrono::milliseconds(number * scale);
}

std::string ShowWaitTime(std::chrono::milliseconds time) {
  const std::int64_t ms = time.count();
  if (ms % 60000 == 0) return fmt::format("{}m", ms / 60000);
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  // Example: 120000 gives "2m", 90000 gives "90s", 1500 gives "1.5s", while 1250 and 500 stay
  // "1250ms" and "500ms".
  if (ms > 1000 && ms % 100 == 0) return fmt::format("{}.{}s", ms / 1000, (ms % 1000) / 100);
  return fmt::format("{}ms", ms);
}

bool PauseFor(std::chrono::milliseconds time) {
  constexpr std::chrono::milliseconds kSlice{50};
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    // The stop request is checked before the deadline, so it wins even for a zero time. Sleeping
    // in 50 ms slices limits how late a stop is noticed; 120 ms sleeps 50, 50 and 20.
    if (StopRequested()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, until - now));
  }
}

}  // namespace kelvo::app
