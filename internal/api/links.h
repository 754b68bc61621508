#pragma once

// The two ways the client reaches the device, each behind a small interface, so that a test
// can put a scripted device in the network's place and run a whole command in-process.
// A Client without links of its own uses the network ones.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include <tl/expected.hpp>

#include "internal/api/transport.h"
#include "internal/ftp/conn.h"
#include "internal/util/result.h"

namespace kelvo::api {

// One whole HTTP exchange, as RoundTrip (transport.h) describes it.
class HTTPTransport {
 public:
  virtual ~HTTPTransport() = default;
  virtual tl::expected<RawReply, ExchangeError> RoundTrip(const ExchangeRequest& request) const = 0;
};

// A connected FTP control connection that has read the greeting, as ftp::Conn::Dial; `host` is
// a name or an address without brackets.
class FTPDialer {
 public:
  virtual ~FTPDialer() = default;
  virtual Result<std::unique_ptr<ftp::Conn>> Dial(std::string_view host, std::uint16_t port,
                                                  std::chrono::milliseconds limit,
                                                  ftp::Trace trace) const = 0;
};

// The real ones: the device over the network.
const HTTPTransport& NetworkTransport();
const FTPDialer& NetworkDialer();

}  // namespace kelvo::api
