#include "internal/ftp/conn.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "internal/ftp/session.h"
#include "internal/util/stop.h"

namespace kelvo::ftp {
namespace {

// A store reads the file and sends it through a buffer this large. Each piece is sent while
// it is still in the processor's cache from the read: a 1 MiB buffer spilled out of it between
// the two copies and made a 256 MiB upload over loopback about a tenth slower.
constexpr std::size_t kStoreBuffer = 64 * 1024;
// A listing is held whole before it is read, so one that never ends would grow memory without
// bound. A directory of a hundred thousand entries still fits.
constexpr std::size_t kMaxListing = 16 << 20;

// "host:port", with an IPv6 address in brackets so that its own colons stay apart.
std::string JoinHostPort(std::string_view host, std::uint16_t port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

// Resolves and connects the control socket, giving up after the session's limit.
Status ConnectWithin(Session& session, std::string_view host, std::uint16_t port) {
  // The resolver belongs to the session's io_context and must go before it.
  tcp::resolver resolver(session.io);
  Result<std::size_t> connected = session.Await(
      "connecting",
      [&](Done done) {
        resolver.async_resolve(std::string(host), std::to_string(port),
                               tcp::resolver::numeric_service,
                               [&, done](const boost::system::error_code& ec,
                                         const tcp::resolver::results_type& endpoints) {
                                 if (ec) return done(ec, 0);
                                 asio::async_connect(session.control, endpoints,
                                                     [done](const boost::system::error_code& ec,
                                                            const tcp::endpoint&) { done(ec, 0); });
                               });
      },
      [&] {
        resolver.cancel();
        boost::system::error_code ignored;
        session.control.close(ignored);
      });
  if (!connected) return tl::unexpected(connected.error());
  return {};
}

// Reads into `buffer` from the data connection; 0 at its end.
Result<std::size_t> ReadData(Session& s, tcp::socket& data, std::span<char> buffer) {
  // Bytes that have arrived already are taken at once: a transfer at full speed then costs
  // one system call per read instead of a wait with its timer.
  if (!(s.heed_stop && StopRequested())) {
    boost::system::error_code ec;
    if (!data.non_blocking()) data.non_blocking(true, ec);
    const std::size_t got = ec ? 0 : data.read_some(asio::buffer(buffer.data(), buffer.size()), ec);
    if (!ec) return got;
    if (ec == asio::error::eof) return std::size_t{0};
    if (ec != asio::error::would_block && ec != asio::error::try_again) {
      return Fail(SocketError(ec));
    }
  }
  Result<std::size_t> n = s.Await(data, "reading the data connection", [&](Done done) {
    data.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                         [done](const boost::system::error_code& ec, std::size_t got) {
                           // The end of the data is the end of the transfer, not a failure.
                           done(ec == asio::error::eof ? boost::system::error_code() : ec, got);
                         });
  });
  return n;
}

// Each clean-up step after a stop request: the user has asked to stop.
constexpr std::chrono::milliseconds kCleanUpLimit(1000);

// After an interrupted store: the data connection is reset so that the server takes the
// transfer for a failed one. What became of the file is the caller's to settle (it knows
// what the name stands for); from here on every step is given little time and no longer
// ends at the stop request, so that those few clean-up commands still reach the server.
std::string AbandonStore(Session& s, tcp::socket& data) {
  Abort(data);
  s.heed_stop = false;
  s.limit = kCleanUpLimit;
  (void)s.ReadReply();  // the transfer's closing reply, whatever it says
  return std::string(kInterrupted);
}

// Ends a listing or a store: closes the data connection and reads the closing reply, which
// must be 226; every failure on the way, earlier ones included, is reported together.
Status FinishData(Session& s, tcp::socket& data, std::vector<std::string> errors) {
  boost::system::error_code ec;
  data.close(ec);
  if (ec) errors.push_back(SocketError(ec));
  Result<Reply> reply = s.ReadReply();
  if (!reply) {
    errors.push_back(reply.error());
  } else if (reply->code != 226) {
    errors.push_back(reply->Error());
  }
  if (!errors.empty()) return Fail(GatherErrors(errors));
  return {};
}

}  // namespace

bool IsSafeArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::vector<std::chrono::milliseconds> DefaultBusyPauses() {
  using std::chrono::milliseconds;
  return {milliseconds(200), milliseconds(400), milliseconds(800), milliseconds(1400),
          milliseconds(2000)};
}

bool IsBusyError(std::string_view error) { return error.starts_with("421 "); }

bool PauseUnlessStopped(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (!StopRequested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
  }
  return false;
}

std::string BusyNote(std::size_t tries, std::chrono::milliseconds waited) {
  return fmt::format("; still busy after {} tries in {:.1f}s", tries,
                     static_cast<double>(waited.count()) / 1000);
}

struct Transfer::Data {
  Session* session;
  tcp::socket socket;
  std::optional<std::uint64_t> size;
  bool closed = false;
  Status outcome;
};

Transfer::Transfer(std::unique_ptr<Data> data) : data_(std::move(data)) {}

Transfer::~Transfer() { (void)Close(); }

Result<std::size_t> Transfer::Read(std::span<char> buffer) {
  if (data_->closed) return Fail("transfer already closed");
  return ReadData(*data_->session, data_->socket, buffer);
}

std::optional<std::uint64_t> Transfer::announced_size() const { return data_->size; }

Status Transfer::Close() {
  if (data_->closed) return data_->outcome;
  data_->closed = true;
  if (StopRequested()) {
    // The server sees the transfer fail; its closing reply is not worth waiting for.
    Abort(data_->socket);
    data_->outcome = Fail(std::string(kInterrupted));
    return data_->outcome;
  }
  boost::system::error_code ec;
  data_->socket.close(ec);
  Result<Reply> reply = data_->session->ReadReply();
  if (!reply) {
    data_->outcome = tl::unexpected(reply.error());
  } else if (reply->code / 100 != 2) {
    data_->outcome = Fail(reply->Error());
  }
  return data_->outcome;
}

Conn::Conn(std::unique_ptr<Session> session) : session_(std::move(session)) {}

Conn::~Conn() { Quit(); }

Result<std::unique_ptr<Conn>> Conn::Dial(std::string_view host, std::uint16_t port,
                                         std::chrono::milliseconds limit, Trace trace) {
  auto session = std::make_unique<Session>();
  session->limit = limit;
  session->trace = std::move(trace);
  std::string address = JoinHostPort(host, port);
  if (Status connected = ConnectWithin(*session, host, port); !connected) {
    return Fail(fmt::format("dial tcp {}: {}", address, connected.error()));
  }

  boost::system::error_code ignored;
  session->control.set_option(tcp::no_delay(true), ignored);
  std::unique_ptr<Conn> conn(new Conn(std::move(session)));
  Result<Reply> greeting = conn->session_->ReadReply();
  if (!greeting) return tl::unexpected(greeting.error());
  if (greeting->code != 220) return Fail(greeting->Error());
  return conn;
}

Status Conn::Login(std::string_view user, std::string_view password, LoginFailure* why) {
  Session& s = *session_;
  auto failed = [why](LoginFailure kind, std::string message) {
    if (why != nullptr) *why = kind;
    return Fail(std::move(message));
  };
  // The kind follows the reply, not the step: a refusal after USER and PASS were taken says
  // nothing about the password.
  auto refusal = [](int code) {
    return code == 530 || code == 430 ? LoginFailure::kRefused : LoginFailure::kOther;
  };
  if (!IsSafeArgument(user) || !IsSafeArgument(password)) {
    return failed(LoginFailure::kOther,
                  "user name or password holds a carriage return, line feed or NUL byte");
  }
  Result<Reply> reply = s.Command(fmt::format("USER {}", user));
  if (!reply) return failed(LoginFailure::kOther, reply.error());
  if (reply->code == 331) {
    Result<Reply> pass = s.Command(fmt::format("PASS {}", password));
    if (!pass) return failed(LoginFailure::kOther, pass.error());
    if (pass->code != 230) return failed(refusal(pass->code), pass->Error());
  } else if (reply->code == 421) {
    return failed(LoginFailure::kBusy, reply->Error());  // the caller may try again
  } else if (reply->code != 230) {
    return failed(refusal(reply->code), reply->text);
  }

  Result<Reply> feat = s.Command("FEAT");
  if (!feat) return failed(LoginFailure::kOther, feat.error());
  s.features = ParseFeatures(*feat);
  s.use_mlsd = s.features.contains("MLST");
  s.use_pret = s.features.contains("PRET");

  if (Status type = s.Expect("TYPE I", 200); !type) {
    return failed(LoginFailure::kOther, type.error());
  }
  if (s.features.contains("UTF8")) {
    Result<Reply> utf8 = s.Command("OPTS UTF8 ON");
    if (!utf8) return failed(LoginFailure::kOther, utf8.error());
    int code = utf8->code;
    // 202: always on; 501 and 504: the server lists UTF8 but refuses the option.
    if (code != 200 && code != 202 && code != 501 && code != 504) {
      return failed(LoginFailure::kOther, utf8->Error());
    }
  }
  return {};
}

Result<std::vector<Entry>> Conn::List(std::string_view path) {
  Session& s = *session_;
  std::string line = s.use_mlsd ? "MLSD" : "LIST";
  if (!path.empty()) {
    line += ' ';
    line += path;
  }
  Result<tcp::socket> data = s.OpenData(line);
  if (!data) return tl::unexpected(data.error());

  std::vector<std::string> errors;
  std::string listing;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    Result<std::size_t> got = ReadData(s, *data, chunk);
    if (!got) {
      if (got.error() == kInterrupted) {
        Abort(*data);
        return tl::unexpected(got.error());
      }
      errors.push_back(got.error());
      break;
    }
    std::size_t n = *got;
    if (n == 0) break;
    if (listing.size() + n > kMaxListing) {
      errors.push_back(fmt::format("directory listing longer than {} bytes", kMaxListing));
      break;
    }
    listing.append(chunk.data(), n);
  }
  if (Status done = FinishData(s, *data, std::move(errors)); !done) {
    return tl::unexpected(done.error());
  }
  return ParseListing(listing, s.use_mlsd);
}

Result<std::unique_ptr<Transfer>> Conn::Retr(std::string_view path) {
  Reply opening;
  Result<tcp::socket> data = session_->OpenData(fmt::format("RETR {}", path), &opening);
  if (!data) return tl::unexpected(data.error());
  auto state = std::unique_ptr<Transfer::Data>(new Transfer::Data{
      session_.get(), std::move(*data), ParseAnnouncedSize(opening.text), false, {}});
  return std::unique_ptr<Transfer>(new Transfer(std::move(state)));
}

Status Conn::Stor(std::string_view path, const Source& source) {
  Session& s = *session_;
  Result<tcp::socket> data = s.OpenData(fmt::format("STOR {}", path));
  if (!data) return tl::unexpected(data.error());

  std::vector<std::string> errors;
  std::vector<char> buffer(kStoreBuffer);
  for (;;) {
    Result<std::size_t> n = source(std::span<char>(buffer));
    if (StopRequested()) return Fail(AbandonStore(s, *data));
    if (!n) {
      // The server must not take a file cut short by a failed read for a whole one.
      Abort(*data);
      errors.push_back(n.error());
      break;
    }
    if (*n == 0) break;
    Status sent =
        s.WriteAll(*data, "writing the data connection", std::string_view(buffer.data(), *n));
    if (!sent && sent.error() == kInterrupted) return Fail(AbandonStore(s, *data));
    if (!sent) {
      // Nor one whose sending failed: a data connection ended in order says the file is whole.
      Abort(*data);
      errors.push_back(sent.error());
      break;
    }
  }
  // The server learns that the file is complete from the end of the data connection.
  boost::system::error_code ec;
  data->shutdown(tcp::socket::shutdown_send, ec);
  return FinishData(s, *data, std::move(errors));
}

Status Conn::MakeDir(std::string_view path) {
  return session_->Expect(fmt::format("MKD {}", path), 257);
}

Status Conn::Delete(std::string_view path) {
  return session_->Expect(fmt::format("DELE {}", path), 250);
}

Result<std::uint64_t> Conn::Size(std::string_view path) {
  Result<Reply> reply = session_->Command(fmt::format("SIZE {}", path));
  if (!reply) return tl::unexpected(reply.error());
  std::optional<std::uint64_t> size = ParseSizeReply(reply->text);
  if (reply->code != 213 || !size) return Fail(reply->Error());
  return *size;
}

Status Conn::RemoveDir(std::string_view path) {
  return session_->Expect(fmt::format("RMD {}", path), 250);
}

Status Conn::Rename(std::string_view from, std::string_view to) {
  if (!IsSafeArgument(to)) {
    return Fail("refusing to send a command that holds a carriage return, line feed or NUL byte");
  }
  if (Status status = session_->Expect(fmt::format("RNFR {}", from), 350); !status) return status;
  return session_->Expect(fmt::format("RNTO {}", to), 250);
}

void Conn::HeedStop(bool heed) { session_->heed_stop = heed; }

void Conn::BeginCleanUp() {
  session_->heed_stop = false;
  session_->limit = std::min(session_->limit, kCleanUpLimit);
}

void Conn::Quit() { session_->Quit(); }

void Conn::SetBusyPauses(std::vector<std::chrono::milliseconds> pauses) {
  session_->busy_pauses = std::move(pauses);
}

const Features& Conn::features() const { return session_->features; }

}  // namespace kelvo::ftp
