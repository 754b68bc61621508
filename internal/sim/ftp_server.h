#pragma once

// The simulated device's FTP service over a Storage, answering as the device does: any user
// name; any password unless a network password is set; FEAT listing only MLST and MLSD;
// passive data connections, and active ones back to the client's own address (EPSV and EPRT
// refused, so clients fall back to PASV); at most four sessions at once from 3.15. Every path
// a client names, renames included, is resolved by the Storage, so nothing above its root can
// be reached, and files are opened beneath the root without following links.
//
// It runs on the io_context it is given, each session on a strand of its own, so the
// context may be run by one thread or several. The Storage must outlive the context's run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internal/sim/firmware.h"
#include "internal/sim/storage.h"
#include "internal/util/result.h"

namespace boost::asio {
class io_context;
}

namespace kelvo::sim {

struct FTPServerState;

class FTPServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // control and passive data connections listen here
    std::uint16_t port = 21;            // 0: one of the system's choice
    std::string password;               // empty: any password logs in
    // When set, asked at each login instead of `password`: the device's own setting, which
    // a REST client may change while the server runs.
    std::function<std::string()> live_password;
    Firmware firmware;                     // the release whose replies and limits are imitated
    std::string product = "C64 Ultimate";  // named in the greeting
    // How long a data connection may keep the server waiting to be opened (twice this before
    // 3.15) or to move the next bytes.
    std::chrono::milliseconds data_timeout{5000};
    // A silent session is dropped after this (from 3.15 only).
    std::chrono::milliseconds idle_timeout{300000};
    int max_sessions = 4;  // more are turned away with 421 (from 3.15 only)
    // A session that has not logged in by then is dropped, so that a few silent connections
    // cannot hold every place.
    std::chrono::milliseconds login_timeout{30000};
    // A transfer that moves fewer bytes than this in one `slow_window` is cut off: a client
    // that trickles a byte now and then holds its place as surely as a silent one.
    std::uint64_t min_bytes_per_window = 1024;
    std::chrono::milliseconds slow_window{30000};
    // Passive ports are taken in turn from this range, across sessions, as the device does.
    // After three failed binds the server takes any free port when `passive_fallback` is
    // set (a test machine may have the range in use), else it answers 425.
    std::uint16_t passive_first = 51000;
    std::uint16_t passive_last = 60999;
    bool passive_fallback = true;
    // Hooks for tests that need to catch a client in a given phase; all off by default.
    // Each data connection moves at most `throttle` bytes a second (0: no limit); the
    // greeting and the reply that ends a transfer go out `hold` late; `trace` is told of
    // each connection and its end, command (the password masked), first data bytes
    // and data close.
    std::uint64_t throttle = 0;
    std::chrono::milliseconds hold{0};
    std::function<void(const std::string&)> trace;
  };

  FTPServer(boost::asio::io_context& io, const Storage& storage, Options options);
  ~FTPServer();  // Stop()
  FTPServer(const FTPServer&) = delete;
  FTPServer& operator=(const FTPServer&) = delete;

  // Binds the listening socket and starts accepting; returns the port bound. Fails with
  // "listen on <address>:<port>: <reason>" (an address in use, a port below 1024 without
  // the right to it, an address that is not this machine's).
  Result<std::uint16_t> Start();

  // Stops accepting and ends every session (transfers in progress are cut off). Safe from
  // any thread and more than once; the io_context runs out of work once all have ended.
  void Stop();

 private:
  std::shared_ptr<FTPServerState> shared_;
};

}  // namespace kelvo::sim
