#include "tests/ftpfake/fake_ftp_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "tests/ftpfake/fake_ftp_session.h"

namespace kelvo::testing {

std::string CleanFtpPath(std::string_view path) {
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

std::string ParentFtpPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

FakeFtpServer::FakeFtpServer() : FakeFtpServer(Options()) {}

FakeFtpServer::FakeFtpServer(Options options)
    : options_(std::move(options)), listener_(std::make_unique<Listener>()) {
  tree_["/"] = Node{true, {}};
  tcp::endpoint endpoint(asio::ip::make_address(options_.address), options_.port);
  listener_->acceptor.open(endpoint.protocol());
  listener_->acceptor.bind(endpoint);
  listener_->acceptor.listen();
  port_ = listener_->acceptor.local_endpoint().port();
  thread_ = std::thread([this] { Serve(); });
}

FakeFtpServer::~FakeFtpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes the server thread wherever it waits: accept, a command, a data connection.
    ::shutdown(listener_->acceptor.native_handle(), SHUT_RDWR);
    for (int fd : tracked_) ::shutdown(fd, SHUT_RDWR);
  }
  thread_.join();
}

void FakeFtpServer::Serve() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(listener_->io);
    listener_->acceptor.accept(socket, ec);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (ec) continue;
      ++accepted_;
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

void FakeFtpServer::WaitIdle() const {
  std::unique_lock lock(mutex_);
  // A client that never hangs up must not hang the test as well.
  idle_.wait_for(lock, std::chrono::seconds(10), [this] { return !serving_; });
}

void FakeFtpServer::Track(int fd) {
  std::lock_guard lock(mutex_);
  tracked_.insert(fd);
  if (stopping_) ::shutdown(fd, SHUT_RDWR);
}

void FakeFtpServer::Untrack(int fd) {
  std::lock_guard lock(mutex_);
  tracked_.erase(fd);
}

void FakeFtpServer::ScriptReply(const std::string& verb, const std::string& reply) {
  std::lock_guard lock(mutex_);
  scripted_[verb].push_back(reply);
}

void FakeFtpServer::ScriptClosingReply(const std::string& verb, const std::string& reply) {
  std::lock_guard lock(mutex_);
  scripted_closing_[verb].push_back(reply);
}

std::optional<std::string> FakeFtpServer::TakeScripted(
    std::map<std::string, std::deque<std::string>>& queue, const std::string& verb) {
  std::lock_guard lock(mutex_);
  auto it = queue.find(verb);
  if (it == queue.end() || it->second.empty()) return std::nullopt;
  std::string reply = std::move(it->second.front());
  it->second.pop_front();
  return reply;
}

void FakeFtpServer::DropNextTransfer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  drop_after_ = bytes;
}

void FakeFtpServer::StallNextTransfer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  plan_ = Plan{Plan::Kind::kStall, bytes, {}};
}

void FakeFtpServer::CutNextTransfer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  plan_ = Plan{Plan::Kind::kCut, bytes, {}};
}

void FakeFtpServer::TrickleNextTransfer(std::size_t piece, std::chrono::milliseconds gap) {
  std::lock_guard lock(mutex_);
  plan_ = Plan{Plan::Kind::kTrickle, std::max<std::size_t>(piece, 1), gap};
}

bool FakeFtpServer::Stalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

std::size_t FakeFtpServer::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string FakeFtpServer::LastDataEnding() const {
  std::lock_guard lock(mutex_);
  return last_data_ending_;
}

void FakeFtpServer::SetRawListing(const std::string& dir, std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  raw_listings_[CleanFtpPath(dir)] = std::move(lines);
}

void FakeFtpServer::AddDir(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (std::string dir = CleanFtpPath(path); dir != "/"; dir = ParentFtpPath(dir)) {
    tree_[dir].dir = true;
  }
}

void FakeFtpServer::AddFile(const std::string& path, std::string content) {
  std::string clean = CleanFtpPath(path);
  AddDir(ParentFtpPath(clean));
  std::lock_guard lock(mutex_);
  tree_[clean] = Node{false, std::move(content)};
}

std::optional<std::string> FakeFtpServer::File(const std::string& path) const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  auto it = tree_.find(CleanFtpPath(path));
  if (it == tree_.end() || it->second.dir) return std::nullopt;
  return it->second.content;
}

bool FakeFtpServer::HasDir(const std::string& path) const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  auto it = tree_.find(CleanFtpPath(path));
  return it != tree_.end() && it->second.dir;
}

std::vector<std::string> FakeFtpServer::Commands() const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeFtpServer::ClearCommands() {
  WaitIdle();
  std::lock_guard lock(mutex_);
  commands_.clear();
}

int FakeFtpServer::Connections() const {
  WaitIdle();
  std::lock_guard lock(mutex_);
  return accepted_;
}

}  // namespace kelvo::testing
