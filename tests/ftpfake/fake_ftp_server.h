#pragma once

// A scripted FTP server on loopback for tests: an in-memory file tree served one control
// connection at a time, every command line recorded, and on request the failures that real
// servers will not produce on demand (a refused greeting, a refused closing reply, a data
// connection dropped mid-transfer). By default it answers like the device: FEAT lists only
// "MLST size*;type*;modify*" and "MLSD", EPSV is refused with 502, so data goes through PASV.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::testing {

class FakeFTPServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // or "::1"; data connections listen there too
    std::uint16_t port = 0;             // 0: one of the system's choice
    std::string greeting = "220 Fake FTP server ready.";  // empty: the server never greets
    std::vector<std::string> features = {"MLST size*;type*;modify*", "MLSD"};
    bool epsv = false;         // false: EPSV is refused with 502, like the device
    bool ask_password = true;  // USER gets 331 (then PASS) or 230 at once
    std::string password;      // when not empty, any other PASS gets 530
    // The address a PASV reply names; empty: the one the server listens on. Data connections
    // are accepted on the server's own address either way.
    std::string pasv_address;
    // Like the device, a store that fails midway keeps what arrived under its name.
    bool keep_partial_stores = false;
  };

  FakeFTPServer();
  explicit FakeFTPServer(Options options);
  ~FakeFTPServer();
  FakeFTPServer(const FakeFTPServer&) = delete;
  FakeFTPServer& operator=(const FakeFTPServer&) = delete;

  const std::string& host() const { return options_.address; }
  std::uint16_t port() const { return port_; }

  // The next `count` connections are greeted with `reply` ("421 Too many FTP connections, try
  // again later.") and closed at once, as a server at its session limit does.
  void TurnAwayNextConnections(int count, const std::string& reply);
  // The next command with this verb ("DELE", "RMD", "MKD", "RETR", ...) is answered with `reply`
  // ("550 Permission denied.") and nothing else happens. Queued: each scripted reply is used once.
  void ScriptReply(const std::string& verb, const std::string& reply);
  // The next transfer of this verb ("STOR", "RETR", "LIST", "MLSD") runs, but ends with `reply`
  // instead of "226 Transfer complete.".
  void ScriptClosingReply(const std::string& verb, const std::string& reply);
  // The next transfer resets its data connection after `bytes` bytes and then replies
  // "426 Connection closed; transfer aborted.". A dropped store keeps nothing.
  void DropNextTransfer(std::size_t bytes);
  // The next transfer moves `bytes` bytes, then sends nothing more and keeps nothing more
  // (what still arrives is discarded) until the client ends the data connection (Stalled() is
  // true meanwhile), and then replies 426.
  void StallNextTransfer(std::size_t bytes);
  // The next store reads `bytes` bytes, then reads nothing for `hold` (Stalled() is true
  // meanwhile), so that the client's socket fills; then as StallNextTransfer.
  void HoldNextStore(std::size_t bytes, std::chrono::milliseconds hold);
  // The next retrieve sends only its first `bytes` bytes, closes the data connection in order
  // and replies 226, as a server does that answers 226 however the transfer went.
  void CutNextTransfer(std::size_t bytes);
  // The next retrieve sends its content in pieces of `piece` bytes, `gap` apart.
  void TrickleNextTransfer(std::size_t piece, std::chrono::milliseconds gap);
  // Every reply from now on, the greeting of later connections included, goes out `piece`
  // bytes at a time, `gap` apart, as from a server that keeps a client waiting without ever
  // falling silent for long. A piece of 0 sends replies whole again.
  void DripReplies(std::size_t piece, std::chrono::milliseconds gap);
  // These three never wait for the connection in progress, so a test may poll them while
  // the client runs.
  bool Stalled() const;
  // Bytes received so far by the store in progress (or the last one).
  std::size_t ReceivedBytes() const;
  // How the client ended the last data connection the server was reading or waiting on:
  // "reset", "closed", or "" when none has ended that way yet.
  std::string LastDataEnding() const;

  // Every store to a path that holds `fragment` ("b.prg" matches "/t/.b.prg.tmp" too) keeps
  // what arrived with the byte at `offset` changed (when there is one), as a device whose
  // storage corrupts files does; the transfer itself succeeds.
  void CorruptStores(const std::string& fragment, std::size_t offset);

  // LIST and MLSD of `dir` send these lines (CRLF added) instead of the tree's entries.
  void SetRawListing(const std::string& dir, std::vector<std::string> lines);

  // The file tree; paths are absolute ("/USB0/game.prg"), "/" always exists.
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, std::string content);
  std::optional<std::string> File(const std::string& path) const;
  bool HasDir(const std::string& path) const;

  // Every command line received over all connections, in order ("USER anonymous", "PASS
  // guestpass", ...). Waits first for the connection in progress to end.
  std::vector<std::string> Commands() const;
  void ClearCommands();
  // Control connections accepted so far (waits like Commands()).
  int Connections() const;

 private:
  struct Node {
    bool dir = false;
    std::string content;
  };
  class Session;
  friend class Session;

  void Serve();
  void WaitIdle() const;
  std::optional<std::string> TakeScripted(std::map<std::string, std::deque<std::string>>& queue,
                                          const std::string& verb);
  // Lets Stop() unblock a thread waiting on this socket.
  void Track(int fd);
  void Untrack(int fd);

  Options options_;
  std::uint16_t port_ = 0;
  struct Listener;
  std::unique_ptr<Listener> listener_;

  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  std::map<std::string, Node> tree_;
  std::map<std::string, std::vector<std::string>> raw_listings_;
  std::map<std::string, std::size_t> corrupt_stores_;
  std::map<std::string, std::deque<std::string>> scripted_;
  std::map<std::string, std::deque<std::string>> scripted_closing_;
  std::optional<std::size_t> drop_after_;
  struct Plan {
    enum class Kind { kStall, kHold, kCut, kTrickle } kind = Kind::kStall;
    std::size_t bytes = 0;  // after how many bytes (kStall, kHold, kCut); each piece (kTrickle)
    std::chrono::milliseconds gap{0};  // between pieces (kTrickle); how long to hold (kHold)
  };
  std::optional<Plan> plan_;
  std::size_t drip_piece_ = 0;
  std::chrono::milliseconds drip_gap_{0};
  bool stalled_ = false;
  std::size_t received_ = 0;
  std::string last_data_ending_;
  std::vector<std::string> commands_;
  int accepted_ = 0;
  int turn_away_ = 0;
  std::string turn_away_reply_;
  bool serving_ = false;
  bool stopping_ = false;
  std::set<int> tracked_;
  std::thread thread_;
};

}  // namespace kelvo::testing
