#pragma once

// The simulated device's HTTP service: every request is read whole, answered through
// Dispatch and the connection closed, as the device does ("Connection: close", no
// keep-alive). Like the device it serves 4 connections at a time on the io_context it is
// given; further clients wait in the listen backlog until a slot frees. A client that
// sends nothing for `idle_timeout` is dropped without a reply (firmware 3.15; earlier
// releases wait forever).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "internal/sim/device.h"
#include "internal/util/result.h"

namespace boost::asio {
class io_context;
}

namespace kelvo::sim {

struct RestServerState;

class RestServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 6464;  // 0: one of the system's choice
    std::chrono::milliseconds idle_timeout{15000};
  };

  RestServer(boost::asio::io_context& io, Device& device, Options options);
  ~RestServer();  // Stop()
  RestServer(const RestServer&) = delete;
  RestServer& operator=(const RestServer&) = delete;

  // Binds and starts accepting; returns the port bound. Fails with
  // "listen on <address>:<port>: <reason>".
  Result<std::uint16_t> Start();

  // Stops accepting; requests in progress are answered. Call it from the io_context's
  // thread or once the context has stopped.
  void Stop();

 private:
  std::shared_ptr<RestServerState> state_;
};

}  // namespace kelvo::sim
