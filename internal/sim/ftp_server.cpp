/*
 * Listens on the configured address and hands each accepted connection to an FTPSession, keeping
 * weak references to the live sessions so that Stop() can reach them. FTPServer owns only a shared
 * FTPServerState. Start() binds the acceptor under the mutex and spawns AcceptLoop, which either
 * creates a session and spawns Serve or, when the firmware caps sessions and the cap is reached,
 * spawns a refusal. Serve runs the session and then drops it from the list. Stop() marks the state
 * stopped and posts the acceptor close and each session's Close() onto their own strands instead
 * of touching them from the calling thread.
 */
#include "internal/sim/ftp_server.h"

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "internal/platform/listen.h"
#include "internal/sim/ftp_session.h"

namespace kelvo::sim {

// What the accept loop, the sessions and Stop() share; outlives the FTPServer while the
// io_context still runs its coroutines.
struct FTPServerState {
  asio::io_context& io;
  std::shared_ptr<FTPConfig> config;
  // Built on a strand, so the close that Stop() posts and the async_accept in AcceptLoop never run
  // at the same time.
  tcp::acceptor acceptor;

  std::mutex mutex;  // guards what follows
  // Weak, so an ended session is freed once its own coroutine lets go. Expired entries are pruned
  // on each accept and when any session ends.
  std::vector<std::weak_ptr<FTPSession>> sessions;
  // Set by Start() and never cleared, so a second Start() fails even after Stop().
  bool started = false;
  // Makes Stop() run its body once, and keeps AcceptLoop from creating sessions after Stop() has
  // run.
  bool stopped = false;

  FTPServerState(asio::io_context& context, std::shared_ptr<FTPConfig> shared_config)
      : io(context), config(std::move(shared_config)), acceptor(asio::make_strand(context)) {}
};

namespace {

using asio::awaitable;

// Holding both shared_ptrs keeps the state and the session alive for the whole run. Afterwards
// this session and any expired entries leave the list under the lock.
awaitable<void> Serve(std::shared_ptr<FTPServerState> shared, std::shared_ptr<FTPSession> session) {
  co_await FTPSession::Run(session);
  std::lock_guard lock(shared->mutex);
  std::erase_if(shared->sessions, [&](const std::weak_ptr<FTPSession>& s) {
    return s.expired() || s.lock() == session;
  });
}

awaitable<void> AcceptLoop(std::shared_ptr<FTPServerState> shared) {
  for (;;) {
    tcp::socket socket(asio::make_strand(shared->io));
    boost::system::error_code ec;
    co_await shared->acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
    // operation_aborted comes from the close posted by Stop(). The is_open check also ends the
    // loop when the close lands just after an accept has completed.
    if (ec == asio::error::operation_aborted || !shared->acceptor.is_open()) co_return;
    if (ec) {
      // Anything else (too many open files, a connection reset before it was taken) passes;
      // a short pause keeps a lasting one from spinning the loop.
      asio::steady_timer pause(shared->acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    std::shared_ptr<FTPSession> session;
    {
      std::lock_guard lock(shared->mutex);
      // Checked again under the lock because Stop() may run between the accept and here. Then no
      // session is made, and the socket is closed as it goes out of scope.
      if (shared->stopped) co_return;
      std::erase_if(shared->sessions,
                    [](const std::weak_ptr<FTPSession>& s) { return s.expired(); });
      // With max_sessions 4 and four live entries, the fifth connection gets no session and is
      // refused with 421.
      const FTPServer::Options& options = shared->config->options;
      // Before 3.15 there was no cap: every connection got a session.
      if (!options.firmware.FTPSessionCap() ||
          static_cast<int>(shared->sessions.size()) < options.max_sessions) {
        session = std::make_shared<FTPSession>(std::move(socket), shared->config);
        shared->sessions.push_back(session);
      }
    }
    if (session) {
      asio::co_spawn(session->executor(), Serve(shared, session), asio::detached);
    } else {
      // The executor is taken first because the call below moves the socket, and the order in
      // which arguments are evaluated is unspecified.
      asio::any_io_executor executor = socket.get_executor();
      asio::co_spawn(executor, FTPSession::Refuse(std::move(socket)), asio::detached);
    }
  }
}

std::string ShowEndpoint(const std::string& address, std::uint16_t port) {
  bool v6 = address.find(':') != std::string::npos;
  return v6 ? fmt::format("[{}]:{}", address, port) : fmt::format("{}:{}", address, port);
}

}  // namespace

FTPServer::FTPServer(asio::io_context& io, const Storage& storage, Options options) {
  auto config = std::make_shared<FTPConfig>();
  // A pointer, not a copy: the Storage must outlive every session.
  config->storage = &storage;
  config->options = std::move(options);
  shared_ = std::make_shared<FTPServerState>(io, std::move(config));
}

// Coroutines hold their own copies of shared_, so the state outlives this object until they
// finish.
FTPServer::~FTPServer() { Stop(); }

Result<std::uint16_t> FTPServer::Start() {
  const Options& options = shared_->config->options;
  std::string shown = ShowEndpoint(options.address, options.port);
  std::lock_guard lock(shared_->mutex);
  if (shared_->started) return Fail(fmt::format("listen on {}: already listening", shown));
  boost::system::error_code ec;
  // Only a literal address is accepted; no host name is looked up.
  asio::ip::address address = asio::ip::make_address(options.address, ec);
  if (ec) return Fail(fmt::format("listen on {}: not an IP address", shown));
  // Written before AcceptLoop is spawned, so no session can read it earlier.
  shared_->config->address = address;

  tcp::endpoint endpoint(address, options.port);
  tcp::acceptor& acceptor = shared_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && platform::kReuseListenAddress) {
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  }
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // Closing on any failure lets a later Start() open the acceptor again, since started stays
  // false.
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return Fail(fmt::format("listen on {}: {}", shown, ec.message()));
  }
  // Read back from the socket, so port 0 yields the port the system chose.
  std::uint16_t port = acceptor.local_endpoint(ec).port();
  shared_->started = true;
  // Spawned under the lock and after started is set, so only one loop is ever spawned.
  asio::co_spawn(acceptor.get_executor(), AcceptLoop(shared_), asio::detached);
  return port;
}

void FTPServer::Stop() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopped) return;
  shared_->stopped = true;
  asio::post(shared_->acceptor.get_executor(), [shared = shared_] {
    boost::system::error_code ec;
    shared->acceptor.close(ec);
  });
  // Sessions that have already ended fail lock() and are skipped.
  for (const std::weak_ptr<FTPSession>& weak : shared_->sessions) {
    if (std::shared_ptr<FTPSession> session = weak.lock()) {
      asio::post(session->executor(), [session] { session->Close(); });
    }
  }
}

}  // namespace kelvo::sim
