#pragma once

// The state behind a Conn: the control socket and what the server told us about itself.
// Included only by the ftp .cpp files that speak to the network.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <string_view>

#include "internal/ftp/reply.h"
#include "internal/util/result.h"

namespace kelvo::ftp {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Session {
  asio::io_context io;
  tcp::socket control{io};
  std::string inbox;  // bytes received on the control connection, not yet read as lines
  ReplyParser parser;
  Features features;
  bool use_mlsd = false;
  bool use_pret = false;
  bool skip_epsv = false;  // once EPSV has failed, PASV serves for the rest of the connection
  bool quit = false;

  Result<Reply> ReadReply();
  // Sends one command line (CRLF added) and reads its reply.
  Result<Reply> Command(std::string_view line);
  // Expects `code` in reply to `line`; the refused reply becomes the error.
  Status Expect(std::string_view line, int code);
  // Opens a passive data connection and sends `line` on the control connection; the server
  // must answer 125 or 150.
  Result<tcp::socket> OpenData(std::string_view line);
  void Quit();

 private:
  Result<std::string> ReadLine();
  Result<tcp::endpoint> PassiveEndpoint();
};

// "Connection reset by peer": the system's words for a failed socket call.
std::string SocketError(const boost::system::error_code& ec);

}  // namespace kelvo::ftp
