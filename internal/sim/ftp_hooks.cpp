// The FTP service's hooks for tests that must catch a client in one phase of a transfer: a
// throttle on the data connections, a hold on the greeting and on a transfer's last reply,
// and a trace of what the service has seen. Each is off unless its option is set.

#include "internal/sim/ftp_session.h"  // first: <utility> before the Asio headers

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>

namespace kelvo::sim {

using asio::awaitable;

void FTPSession::Trace(std::string_view event) const {
  const auto& trace = config_->options.trace;
  if (!trace) return;
  // A client's line goes to a terminal: its control bytes are shown as '?'.
  std::string shown = "ftp: ";
  for (char c : event) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7f ? '?' : c;
  }
  trace(shown);
}

std::size_t FTPSession::DataChunk(std::size_t usual) const {
  const std::uint64_t throttle = config_->options.throttle;
  if (throttle == 0) return usual;
  // Small steps, so that the bytes keep coming as on a slow link rather than in bursts.
  const std::uint64_t step = std::max<std::uint64_t>(throttle / 500, 512);
  return static_cast<std::size_t>(std::min<std::uint64_t>(usual, step));
}

awaitable<void> FTPSession::Paced(std::size_t bytes) {
  if (bytes == 0) co_return;
  if (data_bytes_ == 0) Trace("data first bytes");
  data_bytes_ += bytes;
  const std::uint64_t throttle = config_->options.throttle;
  if (throttle == 0) co_return;
  const auto due = data_start_ + std::chrono::microseconds(data_bytes_ * 1'000'000 / throttle);
  if (due <= std::chrono::steady_clock::now()) co_return;
  asio::steady_timer pause(control_.get_executor(), due);
  boost::system::error_code ec;
  co_await pause.async_wait(Await(ec));
}

awaitable<void> FTPSession::Hold() {
  const std::chrono::milliseconds hold = config_->options.hold;
  if (hold.count() <= 0) co_return;
  asio::steady_timer pause(control_.get_executor(), hold);
  boost::system::error_code ec;
  co_await pause.async_wait(Await(ec));
}

}  // namespace kelvo::sim
