/*
 * Supplies the network-backed HTTPTransport and FTPDialer, forwarding to api::RoundTrip and
 * ftp::Conn::Dial. Each accessor returns a function-local static object built on first use and
 * shared by all callers.
 */
#include "internal/api/links.h"

#include <utility>

namespace kelvo::api {
namespace {

class NetworkHTTP final : public HTTPTransport {
 public:
  tl::expected<RawReply, ExchangeError> RoundTrip(const ExchangeRequest& request) const override {
    // The api:: qualifier is required, because unqualified RoundTrip here would name this member.
    return api::RoundTrip(request);
  }
};

class NetworkFTP final : public FTPDialer {
 public:
  Result<std::unique_ptr<ftp::Conn>> Dial(std::string_view host, std::uint16_t port,
                                          std::chrono::milliseconds limit,
                                          ftp::Trace trace) const override {
    return ftp::Conn::Dial(host, port, limit, std::move(trace));
  }
};

}  // namespace

const HTTPTransport& NetworkTransport() {
  static const NetworkHTTP network;
  return network;
}

const FTPDialer& NetworkDialer() {
  static const NetworkFTP network;
  return network;
}

}  // namespace kelvo::api
