/*
 * Runs one FTP control connection of the fake server on blocking sockets. Run reads
 * CRLF-terminated command lines, logs each one in the server's command list, sends a scripted
 * reply when one is set for the verb, and otherwise dispatches through Handle and HandleLoggedIn.
 * Transfers go through a passive acceptor opened by PASV or EPSV; AcceptData takes a single
 * connection on it and then drops it, so each transfer needs a fresh PASV or EPSV. Fault settings
 * (drop_after_, plan_) and reply dripping are read from the server under its mutex, and the file
 * tree is shared with other sessions under that same mutex.
 */
#include <boost/asio/read.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "internal/util/ascii.h"
#include "tests/ftpfake/fake_ftp_session.h"

namespace kelvo::testing {
namespace {

// Sent after a transfer that ends early: a byte limit from drop_after_, a stall or hold plan, or a
// failed read.
constexpr std::string_view kAborted = "426 Connection closed; transfer aborted.";
// Default closing reply after a full transfer, used when scripted_closing_ has nothing for the
// verb.
constexpr std::string_view kComplete = "226 Transfer complete.";

// Ends a data connection with a reset instead of an orderly close.
void Reset(tcp::socket& socket) {
  boost::system::error_code ec;
  // Linger on with a zero timeout makes close send RST and discard unsent data, so the client sees
  // a reset rather than EOF; errors are ignored because the socket is closed either way.
  socket.set_option(asio::socket_base::linger(true, 0), ec);
  socket.close(ec);
}

// "/USB0/a.bin" gives "a.bin"; with no slash, rfind returns npos and npos + 1 wraps to 0, so the
// whole string comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

FakeFTPServer::Session::Session(FakeFTPServer& server, tcp::socket socket)
    : server_(server), socket_(std::move(socket)) {
  // The destructor undoes this registration.
  server_.Track(socket_.native_handle());
  // Replies often go out two in a row (150, then 226); Nagle would hold the second back.
  boost::system::error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
}

FakeFTPServer::Session::~Session() {
  // A PASV or EPSV that no transfer used leaves passive_ open until here.
  if (passive_) server_.Untrack(passive_->native_handle());
  server_.Untrack(socket_.native_handle());
}

void FakeFTPServer::Session::Run() {
  // An empty greeting means nothing is sent on connect.
  if (!server_.options_.greeting.empty()) Send(server_.options_.greeting);
  std::string line;
  // Ends when ReadLine fails (the client closed, or an error) or Handle returns false after QUIT.
  while (ReadLine(line)) {
    {
      std::lock_guard lock(server_.mutex_);
      // Every raw line is logged, including unknown verbs and verbs answered by a script.
      server_.commands_.push_back(line);
    }
    // "RETR /SD/a b.txt" gives verb "RETR" and arg "/SD/a b.txt", keeping later spaces; "NOOP" has
    // no space, so substr takes the whole line and arg is empty.
    std::size_t space = line.find(' ');
    std::string verb = ToUpperAscii(line.substr(0, space));
    std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    // A scripted reply replaces all handling, so a scripted RETR opens no data connection.
    if (std::optional<std::string> reply = server_.TakeScripted(server_.scripted_, verb)) {
      Send(*reply);
      continue;
    }
    if (!Handle(verb, arg)) break;
  }
}

// Takes complete lines from inbox_ before reading more, so several commands arriving in one packet
// are served in order. Only "\r\n" ends a line; a bare "\n" stays inside it. Any read error, EOF
// included, returns false and drops a partial line.
bool FakeFTPServer::Session::ReadLine(std::string& line) {
  for (;;) {
    std::size_t end = inbox_.find("\r\n");
    if (end != std::string::npos) {
      line = inbox_.substr(0, end);
      inbox_.erase(0, end + 2);
      return true;
    }
    char chunk[4096];
    boost::system::error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
    if (ec) return false;
    inbox_.append(chunk, n);
  }
}

// With drip_piece_ set, the reply is written in pieces of that size with drip_gap_ between them.
// "200 NOOP ok." plus CRLF is 14 bytes; a piece of 5 writes 5, 5 and 4 bytes with two gaps. A
// write error ends the loop without any report.
void FakeFTPServer::Session::Send(std::string_view reply) {
  std::string wire(reply);
  wire += "\r\n";
  std::size_t piece = 0;
  std::chrono::milliseconds gap(0);
  {
    std::lock_guard lock(server_.mutex_);
    piece = server_.drip_piece_;
    gap = server_.drip_gap_;
  }
  // Zero means one write of the whole reply.
  if (piece == 0) piece = wire.size();
  boost::system::error_code ec;
  for (std::size_t sent = 0; sent < wire.size() && !ec; sent += piece) {
    if (sent > 0) std::this_thread::sleep_for(gap);
    asio::write(socket_, asio::buffer(wire.data() + sent, std::min(piece, wire.size() - sent)), ec);
  }
}

// Absolute arguments are used as they are; relative ones are joined to cwd_ before normalising.
// With cwd_ "/USB0", "../SD/x" becomes "/SD/x".
std::string FakeFTPServer::Session::Resolve(const std::string& arg) const {
  return CleanFTPPath(!arg.empty() && arg[0] == '/' ? arg : cwd_ + "/" + arg);
}

// QUIT, USER, PASS and FEAT work before login; every other verb gets 530 until logged_in_ is set.
bool FakeFTPServer::Session::Handle(const std::string& verb, const std::string& arg) {
  const Options& options = server_.options_;
  if (verb == "QUIT") {
    Send("221 Goodbye.");
    return false;
  }
  if (verb == "USER") {
    // A new USER resets the login, so with ask_password a later USER needs PASS again.
    logged_in_ = !options.ask_password;
    Send(logged_in_ ? "230 Login successful." : "331 Please specify the password.");
  } else if (verb == "PASS") {
    // An empty configured password accepts any PASS, even one sent without USER.
    logged_in_ = options.password.empty() || arg == options.password;
    Send(logged_in_ ? "230 Login successful." : "530 Login incorrect.");
  } else if (verb == "FEAT") {
    // Multi-line reply: "211-" opens it, each feature goes on its own line after a space, and "211
    // End" closes it; Send adds the last CRLF.
    std::string reply = "211-Features:\r\n";
    for (const std::string& feature : options.features) reply += " " + feature + "\r\n";
    Send(reply + "211 End");
  } else if (!logged_in_) {
    Send("530 Please login with USER and PASS.");
  } else {
    return HandleLoggedIn(verb, arg);
  }
  return true;
}

// Resolves arg and takes a snapshot of the path's tree facts under the mutex, then unlocks, so
// replies and transfers run without holding it. Verbs that take no path resolve arg all the same.
// listed matches the start of an advertised feature without regard to case, so OPTS and PRET are
// answered only when advertised and get 502 otherwise.
bool FakeFTPServer::Session::HandleLoggedIn(const std::string& verb, const std::string& arg) {
  const Options& options = server_.options_;
  auto listed = [&](std::string_view feature) {
    return std::any_of(options.features.begin(), options.features.end(),
                       [&](const std::string& f) { return ToUpperAscii(f).starts_with(feature); });
  };
  std::string path = Resolve(arg);
  std::unique_lock lock(server_.mutex_);
  auto& tree = server_.tree_;
  auto found = tree.find(path);
  bool is_dir = found != tree.end() && found->second.dir;
  bool is_file = found != tree.end() && !found->second.dir;
  // operator[] runs only after contains succeeds, so it never inserts an entry.
  bool parent_is_dir = tree.contains(ParentFTPPath(path)) && tree[ParentFTPPath(path)].dir;
  std::size_t file_size = is_file ? found->second.content.size() : 0;
  lock.unlock();

  if (verb == "TYPE") {
    Send("200 Switching to Binary mode.");
  } else if (verb == "OPTS" && listed("UTF8")) {
    Send("200 Always in UTF8 mode.");
  } else if (verb == "PRET" && listed("PRET")) {
    Send("200 Ready for the data command.");
  } else if (verb == "SYST") {
    Send("215 UNIX Type: L8");
  } else if (verb == "NOOP") {
    Send("200 NOOP ok.");
  } else if (verb == "PWD") {
    Send(fmt::format("257 \"{}\" is the current directory", cwd_));
  } else if (verb == "CWD") {
    if (is_dir) cwd_ = path;
    Send(is_dir ? "250 Directory successfully changed." : "550 Failed to change directory.");
  } else if (verb == "EPSV" && options.epsv) {
    OpenPassive(true);
  } else if (verb == "PASV") {
    OpenPassive(false);
  } else if (verb == "SIZE") {
    Send(is_file ? fmt::format("213 {}", file_size) : "550 Could not get file size.");
  } else if (EditTree(verb, path)) {
    // MKD, DELE, RMD, RNFR and RNTO: done
  } else if (verb == "LIST" || verb == "MLSD") {
    List(verb, arg);
  } else if (verb == "RETR") {
    if (!is_file) {
      Send("550 Failed to open file.");
      return true;
    }
    lock.lock();
    // The content is copied under the lock so that the transfer runs without it.
    std::string content = found->second.content;
    lock.unlock();
    SendData(verb, content);
  } else if (verb == "STOR") {
    // Needs an existing parent directory; an existing file at the path is overwritten.
    if (!parent_is_dir || is_dir) {
      Send("553 Could not create file.");
      return true;
    }
    ReceiveData(path);
  } else {
    Send("502 Command not implemented.");
  }
  return true;
}

// A raw listing set for the directory is sent line by line with CRLF added, with no check that the
// directory exists. Otherwise the listing is built from the tree entries whose parent is the
// directory, in the tree's key order.
void FakeFTPServer::Session::List(const std::string& verb, const std::string& arg) {
  std::string dir = Resolve(arg);
  std::string payload;
  std::unique_lock lock(server_.mutex_);
  if (auto raw = server_.raw_listings_.find(dir); raw != server_.raw_listings_.end()) {
    for (const std::string& line : raw->second) payload += line + "\r\n";
  } else {
    auto it = server_.tree_.find(dir);
    if (it == server_.tree_.end() || !it->second.dir) {
      lock.unlock();
      Send("550 Failed to open directory.");
      return;
    }
    for (const auto& [path, node] : server_.tree_) {
      // Leaving out "/" stops the root from appearing in its own listing.
      if (path == "/" || ParentFTPPath(path) != dir) continue;
      if (verb == "MLSD") {
        // MLSD facts: type, size and a fixed modify time, then a space and the name.
        payload += fmt::format("type={};size={};modify=20240101120000; {}\r\n",
                               node.dir ? "dir" : "file", node.content.size(), BaseName(path));
      } else {
        // An ls -l style line with the size right-aligned to 12 columns.
        payload += fmt::format("{} 1 ftp ftp {:>12} Jan 01 12:00 {}\r\n",
                               node.dir ? "drwxr-xr-x" : "-rw-r--r--", node.content.size(),
                               BaseName(path));
      }
    }
  }
  lock.unlock();
  SendData(verb, payload);
}

// Replaces any earlier acceptor. Binding port 0 lets the system choose the port.
void FakeFTPServer::Session::OpenPassive(bool extended) {
  if (passive_) server_.Untrack(passive_->native_handle());
  passive_ = std::make_unique<tcp::acceptor>(server_.listener_->io);
  tcp::endpoint endpoint(asio::ip::make_address(server_.options_.address), 0);
  passive_->open(endpoint.protocol());
  passive_->bind(endpoint);
  passive_->listen();
  server_.Track(passive_->native_handle());
  std::uint16_t port = passive_->local_endpoint().port();
  if (extended) {
    Send(fmt::format("229 Entering Extended Passive Mode (|||{}|)", port));
  } else {
    // The address the server listens on: a test may use any of 127.0.0.0/8.
    asio::ip::address_v4::bytes_type host = {127, 0, 0, 1};
    if (endpoint.address().is_v4()) host = endpoint.address().to_v4().to_bytes();
    if (!server_.options_.pasv_address.empty())
      host = asio::ip::make_address_v4(server_.options_.pasv_address).to_bytes();
    // The port goes out as two bytes: 50000 is 195,80, because 195 * 256 + 80 = 50000.
    // pasv_address overrides the host that is advertised, whatever the listen address.
    Send(fmt::format("227 Entering Passive Mode ({},{},{},{},{},{}).", host[0], host[1], host[2],
                     host[3], port / 256, port % 256));
  }
}

// Blocks until the client connects. The acceptor is closed after a single accept, whether or not
// it succeeds. The opening 150 is sent only once the connection exists.
std::optional<tcp::socket> FakeFTPServer::Session::AcceptData(std::string_view opening) {
  if (!passive_) {
    Send("425 Use PORT or PASV first.");
    return std::nullopt;
  }
  tcp::socket data(server_.listener_->io);
  boost::system::error_code ec;
  passive_->accept(data, ec);
  server_.Untrack(passive_->native_handle());
  passive_.reset();
  if (ec) {
    Send("425 Failed to establish connection.");
    return std::nullopt;
  }
  Send(opening);
  return data;
}

void FakeFTPServer::Session::NoteEnding(const boost::system::error_code& ec) {
  std::lock_guard lock(server_.mutex_);
  // EOF counts as an orderly close; any other error counts as a reset. Only the latest ending is
  // kept.
  server_.last_data_ending_ = ec == asio::error::eof ? "closed" : "reset";
}

void FakeFTPServer::Session::AwaitClientEnd(tcp::socket& data) {
  {
    std::lock_guard lock(server_.mutex_);
    // stalled_ lets a test see that the server is holding the data connection open.
    server_.stalled_ = true;
  }
  char chunk[4096];
  boost::system::error_code ec;
  while (!ec) data.read_some(asio::buffer(chunk), ec);
  NoteEnding(ec);
  std::lock_guard lock(server_.mutex_);
  server_.stalled_ = false;
}

// Fault settings are taken with exchange, so they apply to this transfer only. Without a plan,
// drop_after_ caps the bytes: a payload of 1000 with a drop of 300 writes 300 bytes, resets and
// replies 426. Any plan other than trickle sets the length to plan->bytes instead.
void FakeFTPServer::Session::SendData(const std::string& verb, const std::string& payload) {
  // Like the device, a retrieve announces the file's size.
  std::optional<tcp::socket> data =
      AcceptData(verb == "RETR" ? fmt::format("150 Opening BINARY mode data connection ({} bytes).",
                                              payload.size())
                                : "150 Here comes the data.");
  if (!data) return;
  server_.Track(data->native_handle());
  std::optional<std::size_t> drop;
  std::optional<Plan> plan;
  {
    std::lock_guard lock(server_.mutex_);
    drop = std::exchange(server_.drop_after_, std::nullopt);
    plan = std::exchange(server_.plan_, std::nullopt);
  }
  std::size_t length = drop ? std::min(*drop, payload.size()) : payload.size();
  if (plan && plan->kind != Plan::Kind::kTrickle) length = std::min(plan->bytes, payload.size());
  boost::system::error_code ec;
  if (plan && plan->kind == Plan::Kind::kTrickle) {
    // Trickle sends the whole payload in plan->bytes pieces with plan->gap between them.
    for (std::size_t sent = 0; sent < payload.size() && !ec; sent += plan->bytes) {
      if (sent > 0) std::this_thread::sleep_for(plan->gap);
      asio::write(*data,
                  asio::buffer(payload.data() + sent, std::min(plan->bytes, payload.size() - sent)),
                  ec);
    }
  } else {
    asio::write(*data, asio::buffer(payload.data(), length), ec);
  }
  // A stall sends its part, then neither closes nor replies until the client gives up, and only
  // then sends 426.
  if (plan && plan->kind == Plan::Kind::kStall) {
    AwaitClientEnd(*data);
    server_.Untrack(data->native_handle());
    Send(kAborted);
    return;
  }
  server_.Untrack(data->native_handle());
  if (drop) {
    Reset(*data);
    Send(kAborted);
    return;
  }
  // The orderly close comes before the closing reply, so the client has EOF before it sees 226.
  data->close(ec);
  std::optional<std::string> closing = server_.TakeScripted(server_.scripted_closing_, verb);
  Send(closing ? *closing : std::string(kComplete));
}

// received_ restarts at 0 and is raised after each chunk so that tests can follow progress. Stall
// and hold plans become a byte limit in drop.
void FakeFTPServer::Session::ReceiveData(const std::string& path) {
  std::optional<tcp::socket> data = AcceptData();
  if (!data) return;
  server_.Track(data->native_handle());
  std::optional<std::size_t> drop;
  std::optional<Plan> plan;
  {
    std::lock_guard lock(server_.mutex_);
    drop = std::exchange(server_.drop_after_, std::nullopt);
    plan = std::exchange(server_.plan_, std::nullopt);
    server_.received_ = 0;
  }
  const bool stall = plan && (plan->kind == Plan::Kind::kStall || plan->kind == Plan::Kind::kHold);
  if (stall) drop = plan->bytes;
  std::string content;
  std::vector<char> chunk(256 * 1024);
  bool failed = false;
  for (;;) {
    std::size_t want = chunk.size();
    // want is capped each round, so content never grows past *drop and this subtraction stays
    // non-negative; with a drop of 300 the loop stops once 300 bytes have arrived.
    if (drop) want = std::min(want, *drop - content.size());
    if (want == 0) break;
    boost::system::error_code ec;
    std::size_t n = data->read_some(asio::buffer(chunk.data(), want), ec);
    if (ec) {
      failed = ec != asio::error::eof;
      NoteEnding(ec);
      break;
    }
    content.append(chunk.data(), n);
    std::lock_guard lock(server_.mutex_);
    server_.received_ = content.size();
  }
  if (stall && !failed) {
    if (plan->kind == Plan::Kind::kHold) {
      {
        std::lock_guard lock(server_.mutex_);
        server_.stalled_ = true;
      }
      // A hold waits plan->gap with stalled_ set, then waits like a stall for the client to end.
      std::this_thread::sleep_for(plan->gap);
    }
    AwaitClientEnd(*data);
  }
  server_.Untrack(data->native_handle());
  // A cut-short upload is stored only when keep_partial_stores is set; otherwise the tree,
  // including any earlier file at the path, is left as it was.
  if (drop || failed) {
    if (server_.options_.keep_partial_stores) {
      std::lock_guard lock(server_.mutex_);
      server_.tree_[path] = Node{false, std::move(content)};
    }
    Reset(*data);
    Send(kAborted);
    return;
  }
  boost::system::error_code ec;
  data->close(ec);
  {
    std::lock_guard lock(server_.mutex_);
    // For each fragment found in the path, the byte at its offset is XORed with 0x20 (so 'a'
    // becomes 'A'), as long as the offset falls inside the content.
    for (const auto& [fragment, offset] : server_.corrupt_stores_) {
      if (path.find(fragment) != std::string::npos && offset < content.size()) {
        content[offset] = static_cast<char>(content[offset] ^ 0x20);
      }
    }
    server_.tree_[path] = Node{false, std::move(content)};
  }
  std::optional<std::string> closing = server_.TakeScripted(server_.scripted_closing_, "STOR");
  Send(closing ? *closing : std::string(kComplete));
}

}  // namespace kelvo::testing
