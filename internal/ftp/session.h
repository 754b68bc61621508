#pragma once

// The state behind a Conn: the control socket and what the server told us about itself.
// Included only by the ftp .cpp files that speak to the network.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ftp/conn.h"
#include "internal/ftp/reply.h"
#include "internal/util/result.h"

namespace kelvo::ftp {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Called once with the outcome of an asynchronous socket step.
using Done = std::function<void(const boost::system::error_code&, std::size_t)>;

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
  // How long any one step may wait without progress: a server that stops answering or stops
  // moving data is given up on after this long, however long a moving transfer takes.
  std::chrono::milliseconds limit{30000};
  // While a reply is being read, when it must have arrived whole; no step waits past it.
  std::chrono::steady_clock::time_point reply_deadline =
      std::chrono::steady_clock::time_point::max();
  // While false, a stop request no longer ends steps: the few short steps that clean up after
  // an interrupted store must still reach the server.
  bool heed_stop = true;
  Trace trace;
  std::vector<std::chrono::milliseconds> busy_pauses = DefaultBusyPauses();

  Result<Reply> ReadReply();
  // Sends one command line (CRLF added) and reads its reply.
  Result<Reply> Command(std::string_view line);
  // Expects `code` in reply to `line`; the refused reply becomes the error.
  Status Expect(std::string_view line, int code);
  // Opens a passive data connection and sends `line` on the control connection; the server
  // must answer 125 or 150, and that reply is kept in `opening`.
  Result<tcp::socket> OpenData(std::string_view line, Reply* opening = nullptr);
  void Quit();

  // Starts one step with `start`, then runs the io_context until the step ends, `limit`
  // passes without it ending, or a stop is requested; the last two call `cancel`, which must
  // make the step end. `step` names what was waited for in the timeout error ("awaiting the
  // reply"); a stop request gives the error kInterrupted.
  Result<std::size_t> Await(std::string_view step, const std::function<void(Done)>& start,
                            const std::function<void()>& cancel);
  // Await for a step on `socket`, cancelled by cancelling the socket's operations.
  Result<std::size_t> Await(tcp::socket& socket, std::string_view step,
                            const std::function<void(Done)>& start);
  // Writes all of `data` to `socket`, each piece under the limit of its own.
  Status WriteAll(tcp::socket& socket, std::string_view step, std::string_view data);

 private:
  Result<std::string> ReadLine();
  Result<std::uint16_t> PassivePort();
  // Asks for a passive port and connects to it; `busy` tells whether the server refused it
  // (a 425 to PASV, or a refused connection), which is worth another try.
  Result<tcp::socket> ConnectData(std::string_view line, bool& busy);
};

// "Connection reset by peer": the system's words for a failed socket call.
std::string SocketError(const boost::system::error_code& ec);

// Ends a connection with a reset instead of an orderly close, so that the server takes what
// arrived for a failed transfer, never for a whole file.
void Abort(tcp::socket& socket);

}  // namespace kelvo::ftp
