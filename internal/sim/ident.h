#pragma once

// The simulated device's Ident service: one UDP socket on the listen address that answers
// every datagram, as the device does on port 64. A request starting with "json" gets a JSON
// object (the device's identity and `your_string`, the request's next 32 bytes); any other
// gets its first 32 bytes, the host name and the menu header, comma-separated.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/sim/device.h"
#include "internal/util/result.h"

namespace boost::asio {
class io_context;
}

namespace kelvo::sim {

// What the service tells about the device.
struct IdentFacts {
  std::string hostname = {};
  std::string unique_id = kSimUniqueId;  // empty: left out
  FirmwareVersion firmware = kDefaultFirmware;
  bool u64_class = true;
  bool password_set = false;
};

// The facts of the device's state at this moment.
IdentFacts IdentFactsOf(const Device& device);

// The version string the service gives as `product`: the core's version on Ultimate 64 class
// hardware ("C64 Ultimate (sim) (V1.45) 3.15"), the FPGA's elsewhere ("... 3.15 (121)").
std::string IdentProduct(const IdentFacts& facts);
// The menu's title, also in every answer: "*** <IdentProduct> ***".
std::string MenuHeader(const IdentFacts& facts);

// The answer to one datagram.
std::string IdentAnswer(const IdentFacts& facts, std::string_view datagram);

struct IdentServerState;

class IdentServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 64;  // 0: one of the system's choice
  };

  IdentServer(boost::asio::io_context& io, Device& device, Options options);
  ~IdentServer();  // Stop()
  IdentServer(const IdentServer&) = delete;
  IdentServer& operator=(const IdentServer&) = delete;

  // Binds and starts answering; returns the port bound. Fails with
  // "listen on <address>:<port>: <reason>".
  Result<std::uint16_t> Start();

  // Stops answering. Call it from the io_context's thread or once the context has stopped.
  void Stop();

 private:
  std::shared_ptr<IdentServerState> state_;
};

}  // namespace kelvo::sim
