#include "internal/sim/ftp_session.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "internal/platform/fs_path.h"
#include "internal/sim/ftp_listing.h"

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

// A command line longer than this ends the session: nothing legitimate needs more, and the
// server must not buffer whatever a client keeps sending without a line feed.
constexpr std::size_t kMaxLine = 8192;
constexpr std::chrono::seconds kFailedLoginDelay(1);

using asio::awaitable;

// Throughout the service, a choice between texts is made before co_await, never inside its
// operand: g++ 12 destroys the temporaries of a conditional expression there twice.

auto Await(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The last element of a device path as the client wrote it.
std::string LastElement(std::string_view device_path) {
  std::string normal = Storage::Normalize(device_path);
  return normal.substr(normal.rfind('/') + 1);
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsDir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Renames an entry to a spelling that differs only in case. A host that ignores case sees
// one entry under both names, and its rename does nothing there (as POSIX asks for two names
// of one file), so the entry takes a free name of its own first.
void RenameCase(const fs::path& from, const fs::path& to, std::error_code& ec) {
  fs::path aside;
  for (int n = 0; aside.empty() || Exists(aside); ++n) {
    aside = from;
    aside += platform::ToFsPath(fmt::format(".rename-{}", n));
  }
  fs::rename(from, aside, ec);
  if (ec) return;
  fs::rename(aside, to, ec);
  if (!ec) return;
  std::error_code ignored;
  fs::rename(aside, from, ignored);
}

// Whether `path` lies below `folder` (both as Storage::Resolve gives them).
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_at] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_at != path.end();
}

}  // namespace

FtpSession::FtpSession(tcp::socket control, std::shared_ptr<const FtpConfig> config)
    : config_(std::move(config)),
      storage_(*config_->storage),
      control_(std::move(control)),
      inbox_(kMaxLine),
      idle_timer_(control_.get_executor()),
      login_timer_(control_.get_executor()),
      data_timer_(control_.get_executor()) {
  // Replies often go out two in a row (150, then 226); Nagle would hold the second back.
  boost::system::error_code ec;
  control_.set_option(tcp::no_delay(true), ec);
}

const std::vector<FtpSession::Command>& FtpSession::Commands() {
  static const std::vector<Command> commands = {
      {"USER", &FtpSession::User, true},  {"PASS", &FtpSession::Pass, true},
      {"QUIT", &FtpSession::Quit, true},  {"FEAT", &FtpSession::Feat, true},
      {"SYST", &FtpSession::Syst, false}, {"NOOP", &FtpSession::Noop, false},
      {"TYPE", &FtpSession::Type, false}, {"MODE", &FtpSession::Mode, false},
      {"ABOR", &FtpSession::Abor, false}, {"PWD", &FtpSession::Pwd, false},
      {"XPWD", &FtpSession::Pwd, false},  {"CWD", &FtpSession::Cwd, false},
      {"CDUP", &FtpSession::Cdup, false}, {"SIZE", &FtpSession::Size, false},
      {"MLST", &FtpSession::Mlst, false}, {"MKD", &FtpSession::Mkd, false},
      {"XMKD", &FtpSession::Mkd, false},  {"DELE", &FtpSession::Dele, false},
      {"RMD", &FtpSession::Rmd, false},   {"XRMD", &FtpSession::Rmd, false},
      {"RNFR", &FtpSession::Rnfr, false}, {"RNTO", &FtpSession::Rnto, false},
      {"PASV", &FtpSession::Pasv, false}, {"LIST", &FtpSession::List, false},
      {"NLST", &FtpSession::Nlst, false}, {"MLSD", &FtpSession::Mlsd, false},
      {"RETR", &FtpSession::Retr, false}, {"STOR", &FtpSession::Stor, false},
  };
  return commands;
}

awaitable<void> FtpSession::Run(std::shared_ptr<FtpSession> self) {
  co_await self->Reply("220 kelvo-sim FTP service (simulated device) ready.");
  while (!self->closing_) {
    std::optional<std::string> line = co_await self->ReadLine();
    if (!line) break;
    co_await self->Dispatch(*line);
  }
  self->Close();
}

awaitable<void> FtpSession::Refuse(tcp::socket socket) {
  boost::system::error_code ec;
  std::string_view text = "421 Too many connections, try again later.\r\n";
  co_await asio::async_write(socket, asio::buffer(text), Await(ec));
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

void FtpSession::Close() {
  closing_ = true;
  boost::system::error_code ec;
  control_.shutdown(tcp::socket::shutdown_both, ec);
  control_.close(ec);
  CutData();
  DisarmData();
  idle_timer_.cancel();
  login_timer_.cancel();
}

awaitable<std::optional<std::string>> FtpSession::ReadLine() {
  boost::system::error_code ec;
  ArmIdle();
  std::size_t n = co_await asio::async_read_until(control_, inbox_, '\n', Await(ec));
  idle_timer_.expires_at(asio::steady_timer::time_point::max());
  if (ec == asio::error::not_found) {
    co_await Reply("500 Command line too long.");
    closing_ = true;
    co_return std::nullopt;
  }
  if (ec) {
    if (idle_expired_ && !closing_) co_await Reply("421 No activity for too long, closing.");
    closing_ = true;
    co_return std::nullopt;
  }
  // The iterator points into the buffer sequence, which must outlive it.
  const auto data = inbox_.data();
  auto begin = asio::buffers_begin(data);
  std::string line(begin, begin + static_cast<std::ptrdiff_t>(n));
  inbox_.consume(n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  co_return line;
}

awaitable<void> FtpSession::Dispatch(const std::string& line) {
  std::size_t space = line.find(' ');
  std::string verb = Upper(line.substr(0, space));
  std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
  // RNTO must follow RNFR at once; anything in between forgets the source.
  std::optional<fs::path> rename_from = std::exchange(rename_from_, std::nullopt);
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

awaitable<void> FtpSession::Reply(std::string text) {
  if (closing_ && !control_.is_open()) co_return;
  text += "\r\n";
  boost::system::error_code ec;
  co_await asio::async_write(control_, asio::buffer(text), Await(ec));
  if (ec) closing_ = true;
}

awaitable<void> FtpSession::Refused(const std::string& reason) {
  std::string text = reason;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  co_await Reply(fmt::format("550 {}.", text));
}

awaitable<std::optional<fs::path>> FtpSession::ResolveArg(const std::string& arg) {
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

void FtpSession::ArmIdle() {
  idle_timer_.expires_after(config_->options.idle_timeout);
  idle_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->idle_timer_.expiry() > asio::steady_timer::clock_type::now()) return;
    self->idle_expired_ = true;
    self->control_.cancel(ec);
  });
}

// --- Login and session state ---

awaitable<void> FtpSession::User(std::string) {
  user_given_ = true;
  logged_in_ = false;
  co_await Reply("331 User name okay, need password.");
}

awaitable<void> FtpSession::Pass(std::string arg) {
  if (!user_given_) {
    co_await Reply("503 Login with USER first.");
    co_return;
  }
  const std::string& password = config_->options.password;
  if (!password.empty() && arg != password) {
    // Slows down guessing; the device does the same.
    boost::system::error_code ec;
    login_timer_.expires_after(kFailedLoginDelay);
    co_await login_timer_.async_wait(Await(ec));
    co_await Reply("530 Login incorrect.");
    co_return;
  }
  logged_in_ = true;
  co_await Reply("230 User logged in, proceed.");
}

awaitable<void> FtpSession::Quit(std::string) {
  co_await Reply("221 Goodbye.");
  closing_ = true;
}

awaitable<void> FtpSession::Feat(std::string) {
  co_await Reply("211-Features:\r\n MLST size*;type*;modify*\r\n MLSD\r\n211 End");
}

awaitable<void> FtpSession::Syst(std::string) { co_await Reply("215 UNIX Type: L8"); }

awaitable<void> FtpSession::Noop(std::string) { co_await Reply("200 OK."); }

awaitable<void> FtpSession::Type(std::string arg) {
  // Every transfer is binary; ASCII is accepted (and served as binary) as the device does.
  std::string type = Upper(arg);
  if (type == "I" || type == "A" || type == "L 8" || type == "A N") {
    co_await Reply(fmt::format("200 Type set to {}.", type));
  } else {
    co_await Reply("504 Type not supported.");
  }
}

awaitable<void> FtpSession::Mode(std::string arg) {
  std::string reply =
      Upper(arg) == "S" ? "200 Mode set to S." : "504 Only stream mode is supported.";
  co_await Reply(std::move(reply));
}

awaitable<void> FtpSession::Abor(std::string) {
  // Transfers run to their end before the next command is read, so none is in progress.
  co_await Reply("226 No transfer to abort.");
}

// --- Folders and names ---

awaitable<void> FtpSession::Pwd(std::string) {
  co_await Reply(fmt::format("257 \"{}\" is the current folder.", cwd_));
}

awaitable<void> FtpSession::Cwd(std::string arg) {
  std::optional<fs::path> host = co_await ResolveArg(arg);
  if (!host) co_return;
  Result<std::string> device = storage_.DevicePath(*host);
  if (!IsDir(*host) || !device) {
    co_await Refused("No such folder");
    co_return;
  }
  cwd_ = *device;
  co_await Reply(fmt::format("250 Folder changed to {}.", cwd_));
}

awaitable<void> FtpSession::Cdup(std::string) { co_await Cwd(".."); }

awaitable<void> FtpSession::Size(std::string arg) {
  if (arg.empty()) {
    co_await Reply("501 Missing path.");
    co_return;
  }
  Result<StorageEntry> entry = storage_.Stat(arg, cwd_);
  if (!entry) {
    co_await Refused(entry.error());
  } else if (entry->is_dir) {
    co_await Refused("Not a file");
  } else {
    co_await Reply(fmt::format("213 {}", entry->size));
  }
}

awaitable<void> FtpSession::Mlst(std::string arg) {
  Result<std::string> device = storage_.Resolve(arg, cwd_).and_then(
      [&](const fs::path& host) { return storage_.DevicePath(host); });
  Result<StorageEntry> entry =
      device.and_then([&](const std::string& path) { return storage_.Stat(path); });
  if (!entry) {
    co_await Refused(entry.error());
    co_return;
  }
  co_await Reply(
      fmt::format("250-Listing {}\r\n {}\r\n250 End", *device, FtpFactsLine(*entry, *device)));
}

awaitable<void> FtpSession::Mkd(std::string arg) {
  std::optional<fs::path> host = co_await ResolveArg(arg);
  if (!host) co_return;
  std::error_code ec;
  if (Exists(*host)) {
    co_await Refused("Already exists");
  } else if (!IsDir(host->parent_path())) {
    co_await Refused("No such folder");
  } else if (fs::create_directory(*host, ec); ec) {
    co_await Refused(ec.message());
  } else {
    co_await Reply(fmt::format("257 \"{}\" created.", storage_.DevicePath(*host).value_or(arg)));
  }
}

awaitable<void> FtpSession::Dele(std::string arg) {
  std::optional<fs::path> host = co_await ResolveArg(arg);
  if (!host) co_return;
  std::error_code ec;
  if (*host == storage_.root()) {
    co_await Refused("Permission denied");
  } else if (!Exists(*host)) {
    co_await Refused("No such file");
  } else if (IsDir(*host)) {
    co_await Refused("Is a folder");
  } else if (fs::remove(*host, ec); ec) {
    co_await Refused(ec.message());
  } else {
    co_await Reply("250 File deleted.");
  }
}

awaitable<void> FtpSession::Rmd(std::string arg) {
  std::optional<fs::path> host = co_await ResolveArg(arg);
  if (!host) co_return;
  std::error_code ec;
  if (*host == storage_.root()) {
    co_await Refused("Permission denied");
  } else if (!IsDir(*host)) {
    co_await Refused("No such folder");
  } else if (!fs::is_empty(*host, ec) && !ec) {
    // Asked first: systems word (and number) this failure of their own differently.
    co_await Refused("Folder not empty");
  } else if (fs::remove(*host, ec); ec) {
    co_await Refused(ec.message());
  } else {
    co_await Reply("250 Folder removed.");
  }
}

awaitable<void> FtpSession::Rnfr(std::string arg) {
  std::optional<fs::path> host = co_await ResolveArg(arg);
  if (!host) co_return;
  if (*host == storage_.root()) {
    co_await Refused("Permission denied");
  } else if (!Exists(*host)) {
    co_await Refused("No such file or folder");
  } else {
    rename_from_ = *host;
    co_await Reply("350 Ready for the new name.");
  }
}

awaitable<void> FtpSession::Rnto(std::string arg) {
  if (!rename_from_) {
    co_await Reply("503 RNFR first.");
    co_return;
  }
  fs::path from = *std::exchange(rename_from_, std::nullopt);
  std::optional<fs::path> host = co_await ResolveArg(arg);
  if (!host) co_return;
  fs::path to = *host;
  // A name that differs only in case finds the source itself; it is then renamed to the
  // new spelling (which a host that ignores case also finds: it is no other entry).
  const bool new_case = to == from;
  if (new_case) to = to.parent_path() / platform::ToFsPath(LastElement(arg));
  std::error_code ec;
  if (to == storage_.root() || from == storage_.root()) {
    co_await Refused("Permission denied");
  } else if (to == from) {
    co_await Reply("250 Rename successful.");
  } else if (!new_case && Exists(to)) {
    co_await Refused("Already exists");
  } else if (!IsDir(to.parent_path())) {
    co_await Refused("No such folder");
  } else if (IsWithin(to, from)) {
    co_await Refused("A folder cannot move into itself");
  } else {
    if (new_case) {
      RenameCase(from, to, ec);
    } else {
      fs::rename(from, to, ec);
    }
    if (ec) {
      co_await Refused(ec.message());
    } else {
      co_await Reply("250 Rename successful.");
    }
  }
}

}  // namespace kelvo::sim
