#include "internal/sim/ftp_session.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "internal/util/ascii.h"

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

// The device reads at most this much of a command line and drops the rest of it.
constexpr std::size_t kMaxLine = 1023;
constexpr std::chrono::seconds kFailedLoginDelay(1);

using asio::awaitable;

// Throughout the service, a choice between texts is made before co_await, never inside its
// operand: g++ 12 destroys the temporaries of a conditional expression there twice.

// "no such file" -> "No such file": the Storage's reasons as reply texts.
std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = ToUpperAscii(text[0]);
  return text;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "220 <product> FTP: IP = <a.b.c.d>. Hello <client ip>:<port>", the client's port with its
// two bytes swapped (the device prints it in network order).
std::string Greeting(const std::string& product, const tcp::socket& control) {
  boost::system::error_code ec;
  tcp::endpoint local = control.local_endpoint(ec);
  tcp::endpoint peer = control.remote_endpoint(ec);
  auto v4 = [](asio::ip::address a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) {
      return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
    }
    return a.to_string();
  };
  const unsigned port = peer.port();
  const unsigned swapped = ((port & 0xFFu) << 8) | (port >> 8);
  return fmt::format("220 {} FTP: IP = {}. Hello {}:{}", product, v4(local.address()),
                     v4(peer.address()), swapped);
}

}  // namespace

FTPSession::FTPSession(tcp::socket control, std::shared_ptr<const FTPConfig> config)
    : config_(std::move(config)),
      storage_(*config_->storage),
      control_(std::move(control)),
      idle_timer_(control_.get_executor()),
      login_timer_(control_.get_executor()),
      login_deadline_(control_.get_executor()),
      data_timer_(control_.get_executor()),
      slow_timer_(control_.get_executor()) {
  // Replies often go out two in a row (150, then 226); Nagle would hold the second back.
  boost::system::error_code ec;
  control_.set_option(tcp::no_delay(true), ec);
}

const std::vector<FTPSession::Command>& FTPSession::Commands() {
  static const std::vector<Command> commands = {
      {"USER", &FTPSession::User, true},  {"PASS", &FTPSession::Pass, true},
      {"QUIT", &FTPSession::Quit, true},  {"FEAT", &FTPSession::Feat, false},
      {"SYST", &FTPSession::Syst, false}, {"NOOP", &FTPSession::Noop, false},
      {"TYPE", &FTPSession::Type, false}, {"MODE", &FTPSession::Mode, false},
      {"ABOR", &FTPSession::Abor, false}, {"PWD", &FTPSession::Pwd, false},
      {"XPWD", &FTPSession::Pwd, false},  {"CWD", &FTPSession::Cwd, false},
      {"CDUP", &FTPSession::Cdup, false}, {"SIZE", &FTPSession::Size, false},
      {"MLST", &FTPSession::Mlst, false}, {"MKD", &FTPSession::Mkd, false},
      {"XMKD", &FTPSession::Mkd, false},  {"DELE", &FTPSession::Dele, false},
      {"RMD", &FTPSession::Rmd, false},   {"XRMD", &FTPSession::Rmd, false},
      {"RNFR", &FTPSession::Rnfr, false}, {"RNTO", &FTPSession::Rnto, false},
      {"PASV", &FTPSession::Pasv, false}, {"PORT", &FTPSession::Port, false},
      {"LIST", &FTPSession::List, false}, {"NLST", &FTPSession::Nlst, false},
      {"MLSD", &FTPSession::Mlsd, false}, {"RETR", &FTPSession::Retr, false},
      {"STOR", &FTPSession::Stor, false},
  };
  return commands;
}

awaitable<void> FTPSession::Run(std::shared_ptr<FTPSession> self) {
  self->Trace("connected");
  co_await self->Hold();
  co_await self->Reply(Greeting(self->config_->options.product, self->control_));
  self->ArmLogin();
  while (!self->closing_) {
    std::optional<std::string> line = co_await self->ReadLine();
    if (!line) break;
    co_await self->Dispatch(*line);
  }
  self->Close();
  self->Trace("disconnected");
}

awaitable<void> FTPSession::Refuse(tcp::socket socket) {
  boost::system::error_code ec;
  std::string_view text = "421 Too many FTP connections, try again later.\r\n";
  co_await asio::async_write(socket, asio::buffer(text), Await(ec));
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

void FTPSession::Close() {
  closing_ = true;
  boost::system::error_code ec;
  control_.shutdown(tcp::socket::shutdown_both, ec);
  control_.close(ec);
  CutData();
  DisarmData();
  idle_timer_.cancel();
  login_timer_.cancel();
  login_deadline_.cancel();
  slow_timer_.cancel();
}

std::optional<std::string> FTPSession::TakeLine() {
  for (;;) {
    std::size_t end = pending_.find_first_of("\r\n");
    if (end == std::string::npos) {
      // A line longer than the device reads: keep its start, drop the rest as it comes.
      if (!discarding_ && pending_.size() > kMaxLine) {
        std::string line = pending_.substr(0, kMaxLine);
        pending_.clear();
        discarding_ = true;
        return line;
      }
      if (discarding_) pending_.clear();
      return std::nullopt;
    }
    std::string line = pending_.substr(0, std::min(end, kMaxLine));
    pending_.erase(0, end + 1);
    const bool was_discarding = std::exchange(discarding_, false);
    // CR LF ends a line twice over: the empty line between them is no command.
    if (!was_discarding && !line.empty()) return line;
  }
}

awaitable<std::optional<std::string>> FTPSession::ReadLine() {
  for (;;) {
    if (std::optional<std::string> line = TakeLine()) co_return line;
    boost::system::error_code ec;
    char chunk[512];
    ArmIdle();
    std::size_t n = co_await control_.async_read_some(asio::buffer(chunk), Await(ec));
    idle_timer_.expires_at(asio::steady_timer::time_point::max());
    if (ec) {
      closing_ = true;  // a broken connection, Close(), or the idle or login time ran out
      co_return std::nullopt;
    }
    pending_.append(chunk, n);
  }
}

awaitable<void> FTPSession::Dispatch(const std::string& line) {
  // The verb is the line's first letters, at most four; the argument starts one character
  // after them, whatever that character is.
  std::size_t letters = 0;
  while (letters < line.size() && letters < 4 && IsLetter(line[letters])) ++letters;
  std::string verb = ToUpperAscii(line.substr(0, letters));
  std::string arg = letters + 1 < line.size() ? line.substr(letters + 1) : "";
  Trace("> " + (verb == "PASS" ? verb + " ***" : line));
  // RNTO must follow RNFR at once; anything in between forgets the source.
  std::optional<std::string> rename_from = std::exchange(rename_from_, std::nullopt);
  if (verb == "RNTO") rename_from_ = std::move(rename_from);

  const std::vector<Command>& commands = Commands();
  auto command = std::find_if(commands.begin(), commands.end(),
                              [&](const Command& c) { return c.verb == verb; });
  if (!logged_in_ && (command == commands.end() || !command->before_login)) {
    co_await Reply("530 Not logged in.");
  } else if (command == commands.end()) {
    co_await Reply("502 Command not implemented.");
  } else {
    co_await (this->*(command->handler))(std::move(arg));
  }
}

awaitable<void> FTPSession::Reply(std::string text) {
  if (!control_.is_open()) co_return;
  text += "\r\n";
  boost::system::error_code ec;
  co_await asio::async_write(control_, asio::buffer(text), Await(ec));
  if (ec) closing_ = true;
}

awaitable<void> FTPSession::Refused(const std::string& reason) {
  co_await Reply(fmt::format("550 {}.", Sentence(reason)));
}

awaitable<std::optional<fs::path>> FTPSession::ResolveArg(const std::string& arg) {
  if (arg.empty()) {
    co_await Reply("501 Missing path.");
    co_return std::nullopt;
  }
  Result<fs::path> host = storage_.Resolve(arg, cwd_);
  if (!host) {
    co_await Refused(host.error());
    co_return std::nullopt;
  }
  co_return *host;
}

void FTPSession::ArmIdle() {
  if (!config_->options.firmware.FTPIdleTimeout()) return;
  idle_timer_.expires_after(config_->options.idle_timeout);
  idle_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->idle_timer_.expiry() > asio::steady_timer::clock_type::now()) return;
    self->control_.cancel(ec);  // the device closes without a word
  });
}

void FTPSession::ArmLogin() {
  login_deadline_.expires_after(config_->options.login_timeout);
  login_deadline_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->logged_in_) return;
    self->Close();
  });
}

// --- Login and session state ---

awaitable<void> FTPSession::User(std::string arg) {
  // The device shows disk images as folders to these user names.
  std::string name = ToUpperAscii(arg);
  image_view_ = name == "DIRS" || name == "INTO" ? ImageView::kFolders
                : name == "BOTH"                 ? ImageView::kBoth
                                                 : ImageView::kFiles;
  co_await Reply("331 User name okay, need password.");
}

awaitable<void> FTPSession::Pass(std::string arg) {
  const std::string password =
      config_->options.live_password ? config_->options.live_password() : config_->options.password;
  if (!password.empty() && arg != password) {
    // Slows down guessing; the device does the same.
    boost::system::error_code ec;
    login_timer_.expires_after(kFailedLoginDelay);
    co_await login_timer_.async_wait(Await(ec));
    co_await Reply("530 Login incorrect.");
    co_return;
  }
  logged_in_ = true;
  login_deadline_.cancel();
  co_await Reply("230 User logged in, proceed.");
}

awaitable<void> FTPSession::Quit(std::string) {
  // The device answers and leaves the connection for the client to close.
  co_await Reply("221 Goodbye.");
}

awaitable<void> FTPSession::Feat(std::string) {
  co_await Reply("211-Features:\r\n MLST size*;type*;modify*\r\n MLSD\r\n211 End");
}

awaitable<void> FTPSession::Syst(std::string) { co_await Reply("214 UNIX system type."); }

awaitable<void> FTPSession::Noop(std::string) { co_await Reply("200 Command okay."); }

// Every transfer is binary, whatever type the client names.
awaitable<void> FTPSession::Type(std::string) { co_await Reply("200 Command okay."); }

awaitable<void> FTPSession::Mode(std::string) { co_await Reply("502 Command not implemented."); }

awaitable<void> FTPSession::Abor(std::string) {
  // Transfers run to their end before the next command is read, so none is in progress; a
  // data connection set up for a next one is given up. The device sends no reply.
  DropPassive();
  active_.reset();
  co_return;
}

}  // namespace kelvo::sim
