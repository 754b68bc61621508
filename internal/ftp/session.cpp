#include "internal/ftp/session.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include "internal/ftp/conn.h"

namespace kelvo::ftp {
namespace {

// A server that never ends a line would otherwise grow the inbox without bound.
constexpr std::size_t kMaxLine = 64 * 1024;

}  // namespace

std::string SocketError(const boost::system::error_code& ec) {
  if (ec == asio::error::eof) return "connection closed by the server";
  return ec.message();
}

Result<std::string> Session::ReadLine() {
  std::size_t scanned = 0;
  for (;;) {
    std::size_t end = inbox.find('\n', scanned);
    if (end != std::string::npos) {
      std::string line = inbox.substr(0, end);
      inbox.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (inbox.size() > kMaxLine) return Fail("reply line too long");
    scanned = inbox.size();
    char chunk[4096];
    boost::system::error_code ec;
    std::size_t n = control.read_some(asio::buffer(chunk), ec);
    if (ec) return Fail(SocketError(ec));
    inbox.append(chunk, n);
  }
}

Result<Reply> Session::ReadReply() {
  for (;;) {
    Result<std::string> line = ReadLine();
    if (!line) return tl::unexpected(line.error());
    Result<std::optional<Reply>> reply = parser.Feed(*line);
    if (!reply) return tl::unexpected(reply.error());
    if (*reply) return std::move(**reply);
  }
}

Result<Reply> Session::Command(std::string_view line) {
  if (!IsSafeArgument(line)) {
    return Fail("refusing to send a command that holds a carriage return, line feed or NUL byte");
  }
  std::string wire(line);
  wire += "\r\n";
  boost::system::error_code ec;
  asio::write(control, asio::buffer(wire), ec);
  if (ec) return Fail(SocketError(ec));
  return ReadReply();
}

Status Session::Expect(std::string_view line, int code) {
  Result<Reply> reply = Command(line);
  if (!reply) return tl::unexpected(reply.error());
  if (reply->code != code) return Fail(reply->Error());
  return {};
}

Result<tcp::endpoint> Session::PassiveEndpoint() {
  if (!skip_epsv) {
    Result<Reply> reply = Command("EPSV");
    if (!reply) return tl::unexpected(reply.error());
    if (reply->code == 229) {
      if (Result<std::uint16_t> port = ParseEpsvPort(reply->text)) {
        boost::system::error_code ec;
        tcp::endpoint peer = control.remote_endpoint(ec);
        if (ec) return Fail(SocketError(ec));
        return tcp::endpoint(peer.address(), *port);
      }
    }
    skip_epsv = true;
  }
  Result<Reply> reply = Command("PASV");
  if (!reply) return tl::unexpected(reply.error());
  if (reply->code != 227) return Fail(reply->Error());
  Result<Endpoint> endpoint = ParsePasvEndpoint(reply->text);
  if (!endpoint) return tl::unexpected(endpoint.error());
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(endpoint->host, ec);
  if (ec) return Fail(fmt::format("invalid PASV address {}", endpoint->host));
  return tcp::endpoint(address, endpoint->port);
}

Result<tcp::socket> Session::OpenData(std::string_view line) {
  if (!IsSafeArgument(line)) {
    return Fail("refusing to send a command that holds a carriage return, line feed or NUL byte");
  }
  if (use_pret) {
    // Servers that list PRET want to know the data command before they pick a port; its reply
    // carries nothing the client needs.
    Result<Reply> reply = Command(fmt::format("PRET {}", line));
    if (!reply) return tl::unexpected(reply.error());
  }
  Result<tcp::endpoint> endpoint = PassiveEndpoint();
  if (!endpoint) return tl::unexpected(endpoint.error());
  tcp::socket data(io);
  boost::system::error_code ec;
  data.connect(*endpoint, ec);
  if (ec) {
    std::string host = endpoint->address().to_string();
    if (endpoint->address().is_v6()) host = "[" + host + "]";
    return Fail(
        fmt::format("data connection to {}:{}: {}", host, endpoint->port(), SocketError(ec)));
  }
  Result<Reply> reply = Command(line);
  if (!reply) return tl::unexpected(reply.error());
  if (reply->code != 125 && reply->code != 150) return Fail(reply->Error());
  return data;
}

void Session::Quit() {
  if (quit) return;
  quit = true;
  if (!control.is_open()) return;
  boost::system::error_code ec;
  asio::write(control, asio::buffer(std::string_view("QUIT\r\n")), ec);
  control.shutdown(tcp::socket::shutdown_both, ec);
  control.close(ec);
}

}  // namespace kelvo::ftp
