/*
 * Runs the fake FTP server. The constructor seeds the tree with "/", binds and listens, then
 * starts one thread that accepts control connections in turn and hands each to a Session, which
 * uses the private helpers to take scripted replies and to track its sockets. The members set here
 * are read and written under mutex_. serving_ and the idle_ condition let the test-side readers
 * (File, HasDir, Commands, ClearCommands, Connections) wait until the session in progress ends.
 * The destructor sets stopping_ and shuts down the listener and every tracked socket, so the
 * thread wakes and returns before the join.
 */
#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include "tests/ftpfake/fake_ftp_server.h"

#include <sys/socket.h>

#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>

#include "tests/ftpfake/fake_ftp_session.h"

namespace kelvo::testing {

// Splits on '/', drops empty and "." parts, and lets ".." remove the last kept part without going
// above the root. The result always starts with '/' and has no trailing slash. For example,
// "a//b/./../c/" keeps a and b, pops b at "..", then adds c, giving "/a/c"; "../.." gives "/".
std::string CleanFTPPath(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  std::string clean;
  for (const std::string& part : parts) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

// Expects a cleaned path. "/USB0/x" gives "/USB0", while "/USB0" and a path with no slash both
// give "/".
std::string ParentFTPPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

FakeFTPServer::FakeFTPServer() : FakeFTPServer(Options()) {}

FakeFTPServer::FakeFTPServer(Options options)
    : options_(std::move(options)), listener_(std::make_unique<Listener>()) {
  // The root node is made here because AddDir's loop stops at "/" and never creates it.
  tree_["/"] = Node{true, {}};
  tcp::endpoint endpoint(asio::ip::make_address(options_.address), options_.port);
  listener_->acceptor.open(endpoint.protocol());
  listener_->acceptor.bind(endpoint);
  listener_->acceptor.listen();
  // With port 0 the system picks the port, so the real one is read back after listen.
  port_ = listener_->acceptor.local_endpoint().port();
  thread_ = std::thread([this] { Serve(); });
}

FakeFTPServer::~FakeFTPServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes the server thread wherever it waits: accept, a command, a data connection.
    ::shutdown(listener_->acceptor.native_handle(), SHUT_RDWR);
    for (int fd : tracked_) ::shutdown(fd, SHUT_RDWR);
  }
  // The join happens after the lock is released, because Serve takes mutex_ after each accept and
  // would otherwise block forever.
  thread_.join();
}

void FakeFTPServer::Serve() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(listener_->io);
    listener_->acceptor.accept(socket, ec);
    {
      std::lock_guard lock(mutex_);
      // stopping_ is checked before ec because the destructor's shutdown makes accept fail;
      // returning here ends the thread for the join.
      if (stopping_) return;
      if (ec) continue;
      ++accepted_;
      // A turned-away connection still counts in accepted_, but gets one reply line and is closed
      // without a session.
      if (turn_away_ > 0) {
        --turn_away_;
        const std::string line = turn_away_reply_ + "\r\n";
        boost::asio::write(socket, boost::asio::buffer(line), ec);
        socket.close(ec);
        continue;
      }
      // serving_ is set under the same lock as the count, so WaitIdle sees the session as running
      // before it starts. The Session then runs unlocked.
      serving_ = true;
    }
    Session(*this, std::move(socket)).Run();
    {
      std::lock_guard lock(mutex_);
      serving_ = false;
    }
    idle_.notify_all();
  }
}

void FakeFTPServer::WaitIdle() const {
  // Gives up after 10 seconds, so callers may read state while a session still runs.
  std::unique_lock lock(mutex_);
  // A client that never hangs up must not hang the test as well.
  idle_.wait_for(lock, std::chrono::seconds(10), [this] { return !serving_; });
}

void FakeFTPServer::Track(int fd) {
  std::lock_guard lock(mutex_);
  tracked_.insert(fd);
  // A socket registered after destruction began is shut down at once, since the destructor's loop
  // over tracked_ has already run.
  if (stopping_) ::shutdown(fd, SHUT_RDWR);
}

void FakeFTPServer::Untrack(int fd) {
  std::lock_guard lock(mutex_);
  tracked_.erase(fd);
}

void FakeFTPServer::TurnAwayNextConnections(int count, const std::string& reply) {
  std::lock_guard lock(mutex_);
  // Replaces any count still pending rather than adding to it.
  turn_away_ = count;
  turn_away_reply_ = reply;
}

void FakeFTPServer::ScriptReply(const std::string& verb, const std::string& reply) {
  std::lock_guard lock(mutex_);
  scripted_[verb].push_back(reply);
}

void FakeFTPServer::ScriptClosingReply(const std::string& verb, const std::string& reply) {
  std::lock_guard lock(mutex_);
  scripted_closing_[verb].push_back(reply);
}

// Returns nothing when the verb has no queue or its queue is used up; otherwise it pops the oldest
// reply. The queue is a parameter so that one helper serves both scripted_ and scripted_closing_.
std::optional<std::string> FakeFTPServer::TakeScripted(
    std::map<std::string, std::deque<std::string>>& queue, const std::string& verb) {
  std::lock_guard lock(mutex_);
  auto it = queue.find(verb);
  if (it == queue.end() || it->second.empty()) return std::nullopt;
  std::string reply = std::move(it->second.front());
  it->second.pop_front();
  return reply;
}

void FakeFTPServer::DropNextTransfer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  drop_after_ = bytes;
}

void FakeFTPServer::StallNextTransfer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  // Stall, hold, cut and trickle share the single plan_, so each replaces any plan not yet used;
  // drop_after_ is kept apart.
  plan_ = Plan{Plan::Kind::kStall, bytes, {}};
}

void FakeFTPServer::HoldNextStore(std::size_t bytes, std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  plan_ = Plan{Plan::Kind::kHold, bytes, hold};
}

void FakeFTPServer::CutNextTransfer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  plan_ = Plan{Plan::Kind::kCut, bytes, {}};
}

void FakeFTPServer::TrickleNextTransfer(std::size_t piece, std::chrono::milliseconds gap) {
  std::lock_guard lock(mutex_);
  plan_ = Plan{Plan::Kind::kTrickle, std::max<std::size_t>(piece, 1), gap};
}

void FakeFTPServer::DripReplies(std::size_t piece, std::chrono::milliseconds gap) {
  std::lock_guard lock(mutex_);
  drip_piece_ = piece;
  drip_gap_ = gap;
}

bool FakeFTPServer::Stalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

std::size_t FakeFTPServer::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string FakeFTPServer::LastDataEnding() const {
  std::lock_guard lock(mutex_);
  return last_data_ending_;
}

void FakeFTPServer::CorruptStores(const std::string& fragment, std::size_t offset) {
  std::lock_guard lock(mutex_);
  corrupt_stores_[fragment] = offset;
}

void FakeFTPServer::SetRawListing(const std::string& dir, std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  raw_listings_[CleanFTPPath(dir)] = std::move(lines);
}

void FakeFTPServer::AddDir(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Marks the path and each ancestor below the root as a directory; a node that already exists
  // keeps its content.
  for (std::string dir = CleanFTPPath(path); dir != "/"; dir = ParentFTPPath(dir)) {
    tree_[dir].dir = true;
  }
}

void FakeFTPServer::AddFile(const std::string& path, std::string content) {
  std::string clean = CleanFTPPath(path);
  // AddDir takes the non-recursive mutex itself, so it must run before this method locks.
  AddDir(ParentFTPPath(clean));
  std::lock_guard lock(mutex_);
  tree_[clean] = Node{false, std::move(content)};
}

std::optional<std::string> FakeFTPServer::File(const std::string& path) const {
  // Waits for the session first, outside the lock. A directory and a missing path both yield
  // nullopt.
  WaitIdle();
  std::lock_guard lock(mutex_);
  auto it = tree_.find(CleanFTPPath(path));
  if (it == tree_.end() || it->second.dir) return std::nullopt;
  return it->second.content;
}

bool FakeFTPServer::HasDir(const std::string& path) const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  auto it = tree_.find(CleanFTPPath(path));
  return it != tree_.end() && it->second.dir;
}

std::vector<std::string> FakeFTPServer::Commands() const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeFTPServer::ClearCommands() {
  WaitIdle();
  std::lock_guard lock(mutex_);
  commands_.clear();
}

int FakeFTPServer::Connections() const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  return accepted_;
}

}  // namespace kelvo::testing
