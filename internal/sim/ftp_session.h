#pragma once

// One control connection of the simulated FTP service, served by a coroutine on its own
// strand. The commands are in ftp_session.cpp, passive mode and the transfers in
// ftp_transfer.cpp. Included only by the FTP server's .cpp files.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cbm/image_dir.h"
#include "internal/sim/ftp_server.h"
#include "internal/sim/storage.h"

namespace kelvo::sim {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using cbm::ImageKind;

// The completion token of every wait of the FTP service: the error lands in `ec`, no throw.
inline auto Await(boost::system::error_code& ec) {
  return asio::redirect_error(asio::use_awaitable, ec);
}

// What every session of one server shares; never changed once the server has started.
struct FTPConfig {
  const Storage* storage = nullptr;
  FTPServer::Options options;
  asio::ip::address address;  // the listen address, parsed
  // The next passive port to try, as an offset into the range; shared by all sessions.
  mutable std::atomic<std::uint32_t> next_passive{0};
};

// How a session shows disk images (D64, D71, D81, DNP, T64): as the files they are, as
// folders of the files inside them, or both (the device picks this by the user name).
enum class ImageView { kFiles, kFolders, kBoth };

// What a device path names for one session: an entry of the storage, a disk image shown as
// a folder, or a file inside such an image.
struct VirtualEntry {
  StorageEntry entry;              // as a listing shows it
  std::string device_path;         // normalised, in the stored case
  std::filesystem::path host;      // the storage entry; for a folder image and its files, the image
  std::optional<ImageKind> image;  // set for an image shown as a folder and for its files
  std::string member;              // a file inside the image: its name as listed
};

class FTPSession : public std::enable_shared_from_this<FTPSession> {
 public:
  FTPSession(tcp::socket control, std::shared_ptr<const FTPConfig> config);

  // Serves the connection until QUIT, a broken connection, an idle timeout or Close().
  static asio::awaitable<void> Run(std::shared_ptr<FTPSession> self);
  // Turns away a connection beyond the session cap with 421.
  static asio::awaitable<void> Refuse(tcp::socket socket);

  // Cuts the control connection and any data connection; must run on the session's
  // executor (post it there).
  void Close();
  asio::any_io_executor executor() { return control_.get_executor(); }

 private:
  using Handler = asio::awaitable<void> (FTPSession::*)(std::string arg);
  struct Command {
    std::string_view verb;
    Handler handler;
    bool before_login;  // allowed before the password has been accepted
  };
  static const std::vector<Command>& Commands();

  // The next command line, ended by CR or LF and cut at 1023 characters as the device does;
  // nothing once the session is over.
  asio::awaitable<std::optional<std::string>> ReadLine();
  // The first complete line in `pending_`, taken out of it; nothing when none is there yet.
  std::optional<std::string> TakeLine();
  asio::awaitable<void> Dispatch(const std::string& line);
  asio::awaitable<void> Reply(std::string text);
  // Replies 550 with the Storage's reason.
  asio::awaitable<void> Refused(const std::string& reason);
  // The host path of a path argument; on failure the reply has been sent.
  asio::awaitable<std::optional<std::filesystem::path>> ResolveArg(const std::string& arg);

  // ftp_images.cpp: paths as this session sees them, disk images shown as folders when the
  // user name asks for it. `as_folder` picks the folder when an image is shown both ways.
  Result<VirtualEntry> Lookup(std::string_view arg, bool as_folder = false) const;
  // Whether `arg` names something inside a disk image shown as a folder (read-only).
  bool InsideImage(std::string_view arg) const;
  // The entries of a folder (or of an image shown as one), sorted as the storage sorts.
  Result<std::vector<StorageEntry>> ListFolder(const VirtualEntry& folder) const;
  // The bytes of a file inside an image.
  Result<std::string> ReadMember(const VirtualEntry& file) const;
  // The host path of a path argument that is to be changed; inside a disk image (read-only)
  // or on failure, the reply (with `code`) has been sent.
  asio::awaitable<std::optional<std::filesystem::path>> ResolveWritable(const std::string& arg,
                                                                        int code = 550);
  // Renames as RNFR and RNTO asked; the reason it could not, or "".
  std::string RenameFailure(const std::string& from_arg, const std::string& to_arg);

  // Timers that cut a connection when they run out. Re-arming replaces the deadline;
  // disarming sets it to never, so a wake-up already on its way finds nothing to do.
  void ArmIdle();
  void ArmLogin();
  void ArmData(std::chrono::milliseconds timeout);
  void ArmData() { ArmData(config_->options.data_timeout); }
  // Starts counting the bytes of a transfer against the floor, one window at a time;
  // Moved() adds to the count, DisarmSlowWatch() ends it.
  void ArmSlowWatch();
  void DisarmSlowWatch();
  void Moved(std::size_t bytes) { window_bytes_ += bytes; }

  // ftp_hooks.cpp: the test hooks of FTPServer::Options.
  void Trace(std::string_view event) const;
  // The most a data read or write takes at once: small enough to pace it under a throttle.
  std::size_t DataChunk(std::size_t usual) const;
  // Counts `bytes` of the transfer (reported at its first bytes) and, under a throttle,
  // waits until the transfer is back down to its rate.
  asio::awaitable<void> Paced(std::size_t bytes);
  // Waits out the hold before a greeting or a transfer's last reply.
  asio::awaitable<void> Hold();
  void DisarmData();
  void CutData();
  // Closes the passive port; a command that fails before its transfer starts calls it, so
  // a connection the client has already opened is not taken by a later command.
  void DropPassive();

  // ftp_session.cpp: login and plain commands.
  asio::awaitable<void> User(std::string arg);
  asio::awaitable<void> Pass(std::string arg);
  asio::awaitable<void> Quit(std::string arg);
  asio::awaitable<void> Feat(std::string arg);
  asio::awaitable<void> Syst(std::string arg);
  asio::awaitable<void> Noop(std::string arg);
  asio::awaitable<void> Type(std::string arg);
  asio::awaitable<void> Mode(std::string arg);
  asio::awaitable<void> Abor(std::string arg);
  asio::awaitable<void> Pwd(std::string arg);
  asio::awaitable<void> Cwd(std::string arg);
  asio::awaitable<void> Cdup(std::string arg);
  asio::awaitable<void> Size(std::string arg);
  asio::awaitable<void> Mlst(std::string arg);
  asio::awaitable<void> Mkd(std::string arg);
  asio::awaitable<void> Dele(std::string arg);
  asio::awaitable<void> Rmd(std::string arg);
  asio::awaitable<void> Rnfr(std::string arg);
  asio::awaitable<void> Rnto(std::string arg);

  // ftp_transfer.cpp: passive mode and the commands that use a data connection.
  asio::awaitable<void> Pasv(std::string arg);
  asio::awaitable<void> Port(std::string arg);
  // A passive port from the configured range, taken in turn (see FTPServer::Options).
  std::optional<tcp::acceptor> BindPassive(const asio::ip::address& address);
  asio::awaitable<void> List(std::string arg);
  asio::awaitable<void> Nlst(std::string arg);
  asio::awaitable<void> Mlsd(std::string arg);
  asio::awaitable<void> Retr(std::string arg);
  asio::awaitable<void> Stor(std::string arg);
  // Receives the upload's bytes into `upload`, begun at the first bytes when it is empty;
  // the reply that ends the transfer.
  asio::awaitable<std::string> ReceiveFile(const std::filesystem::path& host,
                                           std::optional<StorageUpload> upload);
  enum class ListForm { kList, kNames, kFacts };
  asio::awaitable<void> SendListing(std::string arg, ListForm form);
  // The entries a listing argument names: a folder's, a file's own, a wildcard's matches.
  Result<std::vector<StorageEntry>> ListingEntries(const std::string& arg) const;
  asio::awaitable<void> SendFile(StorageFile file);
  // Announces the transfer with 150 and `opening`, then takes the client's data connection on
  // the passive port (only from the control connection's peer) or makes it to the PORT
  // address; false, with the failure answered, when there is none within the timeout.
  asio::awaitable<bool> OpenData(std::string opening);
  asio::awaitable<bool> AcceptFromPeer();
  // The reply that ends a transfer: on 3.14 always 226, from 3.15 `failure` when it failed.
  std::string Outcome(bool ok, std::string_view failure) const;
  // Writes all of `bytes` to the data connection; false when it broke or stalled.
  asio::awaitable<bool> SendData(std::string_view bytes);
  // Closes the data connection and replies with `text`.
  asio::awaitable<void> FinishData(std::string text);

  std::shared_ptr<const FTPConfig> config_;
  const Storage& storage_;
  tcp::socket control_;
  asio::steady_timer idle_timer_;
  asio::steady_timer login_timer_;     // the pause after a wrong password
  asio::steady_timer login_deadline_;  // drops a session that never logs in
  std::optional<tcp::acceptor> passive_;
  std::optional<tcp::endpoint> active_;  // the PORT address
  std::optional<tcp::socket> data_;
  asio::steady_timer data_timer_;
  asio::steady_timer slow_timer_;
  std::uint64_t window_bytes_ = 0;
  std::uint64_t data_bytes_ = 0;  // of the transfer in progress, for the pace and the trace
  std::chrono::steady_clock::time_point data_start_;
  std::string pending_;      // received bytes not yet taken as a line
  bool discarding_ = false;  // past 1023 characters: the rest of the line is dropped

  ImageView image_view_ = ImageView::kFiles;
  bool logged_in_ = false;
  bool closing_ = false;  // QUIT, Close() or a broken control connection
  bool idle_expired_ = false;
  std::string cwd_ = "/";                   // a device path as Storage::DevicePath gives it
  std::optional<std::string> rename_from_;  // the RNFR argument, checked by RNTO
};

}  // namespace kelvo::sim
