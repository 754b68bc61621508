#pragma once

// One FTP control connection and the passive data connections it opens. Every call blocks until
// the server has answered, and every wait on the way (connecting, each reply, opening a data
// connection, each read or write on it) ends after the connection's limit passes without
// progress, or at once when the process is asked to stop (internal/util/stop.h). Arguments
// holding CR, LF or NUL are refused before anything is sent: they would smuggle further
// commands onto the connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ftp/listing.h"
#include "internal/ftp/reply.h"
#include "internal/util/result.h"

namespace kelvo::ftp {

struct Session;

// The error of a step that a stop request ended.
inline constexpr std::string_view kInterrupted = "interrupted";

// Fills the buffer with the next bytes to store; 0 at the end.
using Source = std::function<Result<std::size_t>(std::span<char> buffer)>;
// Receives each command sent ("→ USER anonymous", the password as "****") and each reply
// ("← 230 Login successful.").
using Trace = std::function<void(std::string_view line)>;

// A retrieve in progress, on the control connection of the Conn that started it (which must
// outlive it). Destroying it closes the data connection and reads the closing reply.
class Transfer {
 public:
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Reads the next bytes into the buffer; 0 once the server has sent everything.
  Result<std::size_t> Read(std::span<char> buffer);
  // The size the server announced in its opening reply ("150 ... (1234 bytes)."), if any.
  std::optional<std::uint64_t> announced_size() const;
  // Closes the data connection and reads the server's closing reply; an error when that reply
  // says the transfer failed. Later calls return the first outcome.
  Status Close();

 private:
  friend class Conn;
  struct Data;
  explicit Transfer(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

// Why a login failed. Only a refused user name or password is the user's to mend with
// another password; a busy server, a lost connection or a step refused after the login
// (TYPE, OPTS) is not.
enum class LoginFailure {
  kRefused,  // USER or PASS answered 530 (or 430)
  kBusy,     // USER answered 421: the server turned the session away for now
  kOther,
};

class Conn {
 public:
  // Connects to host:port and reads the greeting (220). `limit` bounds resolving and
  // connecting together, and then every later wait of the connection. `host` is a name or an
  // address; an IPv6 one without brackets ("::1").
  static Result<std::unique_ptr<Conn>> Dial(std::string_view host, std::uint16_t port,
                                            std::chrono::milliseconds limit, Trace trace = {});
  ~Conn();  // Quit()
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // USER (230, or 331 and then PASS), then FEAT, TYPE I and, when listed, OPTS UTF8 ON.
  // On failure `why`, when given, receives its kind.
  Status Login(std::string_view user, std::string_view password, LoginFailure* why = nullptr);

  // MLSD where the server lists MLST, LIST otherwise; an empty path lists the current directory.
  // A listing longer than 16 MiB is refused.
  Result<std::vector<Entry>> List(std::string_view path);
  Result<std::unique_ptr<Transfer>> Retr(std::string_view path);
  // Whether `path` names a file or folder: MLST where the server lists it, else SIZE; a 550
  // is "no". Any other answer is an error, since it says nothing about the path.
  Result<bool> Exists(std::string_view path);
  // Whether `path` names a folder: the type MLST gives where the server lists it, else
  // whether CWD enters it (which moves this session: ask it on a session of its own). A
  // missing path is "no"; an answer that says neither is an error.
  Result<bool> IsFolder(std::string_view path);
  // Stores everything `source` yields; failures while finishing are gathered into one error.
  // When a stop is requested meanwhile, the data connection is reset (the server sees a
  // failed transfer) and the error is "interrupted"; whatever the server kept of the file
  // stays. The connection then still takes commands, each with a short limit and no longer
  // ended by the stop request, so that the caller can clean up.
  Status Stor(std::string_view path, const Source& source);

  Status MakeDir(std::string_view path);                      // MKD, 257
  Status Delete(std::string_view path);                       // DELE, 250
  Result<std::uint64_t> Size(std::string_view path);          // SIZE, 213 and a number
  Status RemoveDir(std::string_view path);                    // RMD, 250
  Status Rename(std::string_view from, std::string_view to);  // RNFR 350, RNTO 250

  // Whether a stop request ends the steps that follow (it does unless told otherwise). Steps
  // that must follow one another whatever happens, such as deleting a file and renaming
  // another into its place, are run without it.
  void HeedStop(bool heed);
  // For the clean-up after an interrupted step: later steps no longer end at a stop request
  // and each is given at most a second.
  void BeginCleanUp();

  // Sends QUIT without waiting for the answer and closes the connection. Never fails.
  void Quit();

  // The pauses between the tries of a data connection the server refused (a PASV answered
  // 425, or nobody listening on the port it named): DefaultBusyPauses() unless set. Only the
  // opening of the connection is tried again, before the command that uses it is sent.
  void SetBusyPauses(std::vector<std::chrono::milliseconds> pauses);

  const Features& features() const;

 private:
  explicit Conn(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

// True when the text can travel inside one command line.
bool IsSafeArgument(std::string_view text);

// The pauses before each new try while the server is busy (it turned the session away with
// 421, or refused a data connection): short at first, then growing, about five seconds in all.
std::vector<std::chrono::milliseconds> DefaultBusyPauses();
// Whether an error of Dial or Login is the server turning the session away for now (421).
bool IsBusyError(std::string_view error);
// Waits `pause`, or less when a stop is requested: false then.
bool PauseUnlessStopped(std::chrono::milliseconds pause);
// What is added to the last error once the tries are used up: "; still busy after 6 tries in
// 4.8s".
std::string BusyNote(std::size_t tries, std::chrono::milliseconds waited);

}  // namespace kelvo::ftp
