#include "internal/ftp/session.h"

#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>

#include <fmt/format.h>

#include "internal/util/stop.h"

namespace kelvo::ftp {
namespace {

// A server that never ends a line would otherwise grow the inbox without bound.
constexpr std::size_t kMaxLine = 64 * 1024;
// How often a wait looks for a stop request: well within the second a user waits after Ctrl-C.
constexpr std::chrono::milliseconds kStopPoll(100);

std::string FormatLimit(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
  return fmt::format("{}ms", limit.count());
}

// The command as the trace shows it: a password never appears.
std::string TracedCommand(std::string_view line) {
  if (line.size() >= 5 && (line.substr(0, 5) == "PASS " || line.substr(0, 5) == "pass ")) {
    return "PASS ****";
  }
  return std::string(line);
}

}  // namespace

std::string SocketError(const boost::system::error_code& ec) {
  if (ec == asio::error::eof) return "connection closed by the server";
  return ec.message();
}

void Abort(tcp::socket& socket) {
  if (!socket.is_open()) return;
  boost::system::error_code ec;
  socket.set_option(asio::socket_base::linger(true, 0), ec);
  socket.close(ec);
}

Result<std::size_t> Session::Await(tcp::socket& socket, std::string_view step,
                                   const std::function<void(Done)>& start) {
  return Await(step, start, [&socket] {
    boost::system::error_code ignored;
    socket.cancel(ignored);
  });
}

Result<std::size_t> Session::Await(std::string_view step, const std::function<void(Done)>& start,
                                   const std::function<void()>& cancel) {
  // A step whose outcome is ready at once (data still arriving on a moving transfer) never
  // lets the timer below fire, so the stop request is looked at before each step as well.
  if (heed_stop && StopRequested()) return Fail(std::string(kInterrupted));
  boost::system::error_code result;
  std::size_t bytes = 0;
  bool done = false;
  bool timed_out = false;
  bool stopped = false;
  const auto deadline = std::min(std::chrono::steady_clock::now() + limit, reply_deadline);
  asio::steady_timer timer(io);
  std::function<void(const boost::system::error_code&)> on_tick;
  auto arm = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    timer.expires_after(std::max(std::chrono::milliseconds(0), std::min(left, kStopPoll)));
    timer.async_wait(on_tick);
  };
  on_tick = [&](const boost::system::error_code& ec) {
    if (ec || done) return;
    if (heed_stop && StopRequested()) {
      stopped = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
    } else {
      arm();
      return;
    }
    cancel();
  };
  start([&](const boost::system::error_code& ec, std::size_t n) {
    result = ec;
    bytes = n;
    done = true;
    timer.cancel();
  });
  arm();
  io.restart();
  io.run();
  if (stopped) return Fail(std::string(kInterrupted));
  if (timed_out)
    return Fail(fmt::format("timeout of {} exceeded while {}", FormatLimit(limit), step));
  if (result) return Fail(SocketError(result));
  return bytes;
}

Status Session::WriteAll(tcp::socket& socket, std::string_view step, std::string_view data) {
  while (!data.empty()) {
    // What the socket takes at once is sent at once: a transfer at full speed then costs one
    // system call per piece instead of a wait with its timer. Only a full socket is waited on.
    if (!(heed_stop && StopRequested())) {
      boost::system::error_code ec;
      if (!socket.non_blocking()) socket.non_blocking(true, ec);
      const std::size_t sent =
          ec ? 0 : socket.write_some(asio::buffer(data.data(), data.size()), ec);
      if (!ec && sent > 0) {
        data.remove_prefix(sent);
        continue;
      }
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
        return Fail(SocketError(ec));
      }
    }
    Result<std::size_t> n = Await(socket, step, [&](Done done) {
      socket.async_write_some(asio::buffer(data.data(), data.size()), std::move(done));
    });
    if (!n) return tl::unexpected(n.error());
    data.remove_prefix(*n);
  }
  return {};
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
    Result<std::size_t> n = Await(control, "awaiting the reply", [&](Done done) {
      control.async_read_some(asio::buffer(chunk), std::move(done));
    });
    if (!n) return tl::unexpected(n.error());
    inbox.append(chunk, *n);
  }
}

Result<Reply> Session::ReadReply() {
  // A server that sends a byte now and then makes progress on every step, so each reply as a
  // whole gets the same limit as one step: a dripping greeting cannot hold us for hours.
  struct ReplyDeadline {
    explicit ReplyDeadline(Session& s) : session(s), saved(s.reply_deadline) {
      session.reply_deadline = std::min(saved, std::chrono::steady_clock::now() + s.limit);
    }
    ~ReplyDeadline() { session.reply_deadline = saved; }
    Session& session;
    std::chrono::steady_clock::time_point saved;
  } scope(*this);
  for (;;) {
    Result<std::string> line = ReadLine();
    if (!line) return tl::unexpected(line.error());
    Result<std::optional<Reply>> reply = parser.Feed(*line);
    if (!reply) return tl::unexpected(reply.error());
    if (*reply) {
      if (trace) trace(fmt::format("← {}", (*reply)->Error()));
      return std::move(**reply);
    }
  }
}

Result<Reply> Session::Command(std::string_view line) {
  if (!IsSafeArgument(line)) {
    return Fail("refusing to send a command that holds a carriage return, line feed or NUL byte");
  }
  if (trace) trace(fmt::format("→ {}", TracedCommand(line)));
  std::string wire(line);
  wire += "\r\n";
  if (Status sent = WriteAll(control, "sending a command", wire); !sent) {
    return tl::unexpected(sent.error());
  }
  return ReadReply();
}

Status Session::Expect(std::string_view line, int code) {
  Result<Reply> reply = Command(line);
  if (!reply) return tl::unexpected(reply.error());
  if (reply->code != code) return Fail(reply->Error());
  return {};
}

Result<std::uint16_t> Session::PassivePort() {
  if (!skip_epsv) {
    Result<Reply> reply = Command("EPSV");
    if (!reply) return tl::unexpected(reply.error());
    if (reply->code == 229) {
      if (Result<std::uint16_t> port = ParseEpsvPort(reply->text)) return *port;
    }
    skip_epsv = true;
  }
  Result<Reply> reply = Command("PASV");
  if (!reply) return tl::unexpected(reply.error());
  if (reply->code != 227) return Fail(reply->Error());
  // Only the port is taken: the address in the reply is the server's to name, and following
  // it would let a server (or whoever forged the reply) point the data connection anywhere.
  Result<Endpoint> endpoint = ParsePasvEndpoint(reply->text);
  if (!endpoint) return tl::unexpected(endpoint.error());
  return endpoint->port;
}

Result<tcp::socket> Session::ConnectData(std::string_view line, bool& busy) {
  busy = false;
  if (use_pret) {
    // Servers that list PRET want to know the data command before they pick a port; its reply
    // carries nothing the client needs.
    Result<Reply> reply = Command(fmt::format("PRET {}", line));
    if (!reply) return tl::unexpected(reply.error());
  }
  Result<std::uint16_t> port = PassivePort();
  if (!port) {
    // The device answers 425 when it found no port to listen on.
    busy = port.error().starts_with("425 ");
    return tl::unexpected(port.error());
  }
  boost::system::error_code ec;
  tcp::endpoint peer = control.remote_endpoint(ec);
  if (ec) return Fail(SocketError(ec));
  tcp::endpoint endpoint(peer.address(), *port);
  tcp::socket data(io);
  data.open(endpoint.protocol(), ec);
  bool refused = false;
  Result<std::size_t> connected =
      ec ? Fail(SocketError(ec)) : Await(data, "opening the data connection", [&](Done done) {
        data.async_connect(endpoint, [done, &refused](const boost::system::error_code& e) {
          refused = e == asio::error::connection_refused;
          done(e, 0);
        });
      });
  if (!connected) {
    if (connected.error() == kInterrupted) return tl::unexpected(connected.error());
    busy = refused;
    std::string host = endpoint.address().to_string();
    if (endpoint.address().is_v6()) host = "[" + host + "]";
    return Fail(
        fmt::format("data connection to {}:{}: {}", host, endpoint.port(), connected.error()));
  }
  return data;
}

Result<tcp::socket> Session::OpenData(std::string_view line, Reply* opening) {
  if (!IsSafeArgument(line)) {
    return Fail("refusing to send a command that holds a carriage return, line feed or NUL byte");
  }
  // Nothing has been asked of the server's files yet, so a refused connection may be tried
  // again: a busy device frees its ports within seconds.
  bool busy = false;
  Result<tcp::socket> data = ConnectData(line, busy);
  std::chrono::milliseconds waited(0);
  std::size_t tries = 1;
  for (std::chrono::milliseconds pause : busy_pauses) {
    if (data || !busy) break;
    if (!PauseUnlessStopped(pause)) return Fail(std::string(kInterrupted));
    waited += pause;
    ++tries;
    data = ConnectData(line, busy);
  }
  if (!data && tries > 1) return Fail(data.error() + BusyNote(tries, waited));
  if (!data) return data;
  Result<Reply> reply = Command(line);
  if (!reply) return tl::unexpected(reply.error());
  if (reply->code != 125 && reply->code != 150) return Fail(reply->Error());
  if (opening != nullptr) *opening = std::move(*reply);
  return data;
}

void Session::Quit() {
  if (quit) return;
  quit = true;
  if (!control.is_open()) return;
  // Best effort and never blocking: the QUIT line fits any socket buffer.
  boost::system::error_code ec;
  control.non_blocking(true, ec);
  if (trace) trace("→ QUIT");
  control.write_some(asio::buffer(std::string_view("QUIT\r\n")), ec);
  control.shutdown(tcp::socket::shutdown_both, ec);
  control.close(ec);
}

}  // namespace kelvo::ftp
