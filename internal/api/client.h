#pragma once

// The device client: REST requests over HTTP and file operations over FTP.
// Network set-up happens only when a request is sent, so making a Client costs nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/endpoints.h"
#include "internal/api/response.h"
#include "internal/platform/atomic_file.h"
#include "internal/util/result.h"
#include "internal/util/transfer_observer.h"

namespace kelvo::api {

// One entry of a device directory listing; JSON output keeps this field order.
struct FileEntry {
  std::string Name;
  std::uint64_t Size = 0;
  bool IsDir = false;
  std::string Type;  // "dir" or "file"
};

// The local path that stands for standard input (uploads) or standard output (downloads).
inline constexpr std::string_view kStandardStream = "-";
// How every error of an FTP operation begins when the server refused the user name or the
// password (530 to USER or PASS), and only then: a refusal after the login, a busy server or
// a connection that stalls begins otherwise, so that the password is blamed only where due.
inline constexpr std::string_view kFTPLoginRefused = "FTP login failed";

// The most the device keeps of an uploaded request body: it stores it on a RAM disk of this
// size and silently drops what does not fit.
inline constexpr std::uint64_t kMaxRestUpload = 16 * 1024 * 1024;

// Fills the buffer with the next bytes of a request body; 0 at its end.
using BodySource = std::function<Result<std::size_t>(std::span<char>)>;

class HTTPTransport;  // links.h
class FTPDialer;      // links.h

// Everything that says which device to reach and how; NewClient makes a Client of it.
struct ClientOptions {
  std::string Host = "localhost";  // a name or address; an IPv6 address in brackets
  std::int64_t Port = 80;          // the REST service's port
  std::uint16_t FTPPort = 21;      // the device FTP server's port
  std::string Password;            // sent as X-Password (and as the FTP password) when not empty
  bool Verbose = false;
  // The limit on each whole HTTP exchange, and on each FTP wait that sees no progress.
  std::chrono::milliseconds Timeout{30000};
};

class Client {
 public:
  std::string BaseURL;  // "http://host:port", no trailing slash
  bool Verbose = false;
  std::string Password;        // sent as X-Password (and as the FTP password) when not empty
  std::uint16_t FTPPort = 21;  // the device FTP server's port
  std::string FTPUser;         // the FTP login name; "anonymous" when empty
  // The limit on each whole HTTP exchange, and on each FTP wait that sees no progress.
  std::chrono::milliseconds Timeout{30000};
  std::string FTPHost;  // the host of BaseURL without brackets, for the FTP connection
  // Where requests go; empty: the network (links.h). Tests put a scripted device here.
  std::shared_ptr<const HTTPTransport> Transport;
  std::shared_ptr<const FTPDialer> Dialer;
  // Told about every file a transfer moves (FTP stores and retrieves, REST upload bodies);
  // empty: nobody watches.
  std::shared_ptr<TransferObserver> Observer;
  // The pauses before each new try while the FTP server is busy (it turns the login away with
  // 421, or refuses a data connection); nothing: a short, growing wait of about five seconds
  // in all. Nothing else is tried again.
  std::optional<std::vector<std::chrono::milliseconds>> BusyPauses;

  // REST transport. A Response means the device answered, whatever it said; an error
  // means no usable reply arrived ("invalid URL: ...", "HTTP request failed: ...", ...).
  Result<Response> Get(std::string_view route, const Query& query = {}) const;
  Result<Response> Put(std::string_view route, const Query& query = {}) const;
  // Streams `body` (read to its end) as application/octet-stream, chunked.
  Result<Response> Post(std::string_view route, std::istream& body, const Query& query = {}) const;
  // The same with the body from `body`; its error ends the request with the connection reset
  // and is returned as it is.
  Result<Response> PostBody(std::string_view route, BodySource body, const Query& query = {}) const;
  // Sends `json` whole, with Content-Type "application/json" exactly and Content-Length, as
  // the device's JSON routes require.
  Result<Response> PostJSON(std::string_view route, std::string json,
                            const Query& query = {}) const;

  // Sends `row` (endpoints.h) with `addressed` in its route and one value per parameter.
  // For rows without a request method of their own; never for uploads.
  Result<Response> Call(const Endpoint& row, std::string_view addressed = {},
                        std::initializer_list<ParamValue> values = {}) const;
  // Sends an upload row with the file at `local_path` ("-": standard input) streamed as the
  // body; the file is closed on every way out. A file that cannot be opened gives "failed to
  // open file: ..." and nothing is sent; so does one larger than kMaxRestUpload, and a stream
  // that passes that size is cut off with the same error. A file that ends before the size
  // it had when opened fails too.
  // `sent`, when given, receives the bytes sent.
  Result<Response> Upload(const Endpoint& row, std::string_view local_path,
                          std::string_view addressed = {},
                          std::initializer_list<ParamValue> values = {},
                          std::uint64_t* sent = nullptr) const;

  // Request methods. Each passes its arguments to the device unchanged (type, mode, text
  // and numbers are the device's to check) and returns the transport's result as it is.
  // Empty texts and integers of 0 or below leave out the parameters that are optional.
  Result<Response> DrivesMount(std::string_view drive, std::string_view image,
                               std::string_view image_type, std::string_view mode) const;
  Result<Response> DrivesMountUpload(std::string_view drive, std::string_view local_path,
                                     std::string_view image_type, std::string_view mode) const;
  Result<Response> DrivesRemove(std::string_view drive) const;
  Result<Response> DrivesReset(std::string_view drive) const;
  Result<Response> DrivesOn(std::string_view drive) const;
  Result<Response> DrivesOff(std::string_view drive) const;
  Result<Response> DrivesLoadROM(std::string_view drive, std::string_view rom) const;
  Result<Response> DrivesLoadROMUpload(std::string_view drive, std::string_view local_path) const;
  Result<Response> DrivesSetMode(std::string_view drive, std::string_view mode) const;

  // `path` is a device path and may hold wildcards; it follows "/v1/files/" as typed.
  Result<Response> FilesInfo(std::string_view path) const;
  Result<Response> FilesCreateD64(std::string_view path, std::int64_t tracks,
                                  std::string_view disk_name) const;
  Result<Response> FilesCreateD71(std::string_view path, std::string_view disk_name) const;
  Result<Response> FilesCreateD81(std::string_view path, std::string_view disk_name) const;
  // Sends `tracks` whatever its value, 0 and negative numbers included.
  Result<Response> FilesCreateDNP(std::string_view path, std::int64_t tracks,
                                  std::string_view disk_name) const;

  Result<Response> MachineWriteMem(std::string_view address, std::string_view data) const;
  Result<Response> MachineWriteMemFile(std::string_view address, std::string_view local_path,
                                       std::uint64_t* sent = nullptr) const;
  // On success the memory bytes arrive in RawBody, exactly `length` of them (the device's
  // kDefaultReadLength when `length` is 0 or less); a reply of any other length fails.
  static constexpr std::int64_t kDefaultReadLength = 256;
  Result<Response> MachineReadMem(std::string_view address, std::int64_t length) const;

  Result<Response> SidPlay(std::string_view path, std::int64_t song) const;
  Result<Response> SidPlayUpload(std::string_view local_path, std::int64_t song) const;
  Result<Response> ModPlayUpload(std::string_view local_path) const;
  Result<Response> LoadPRGUpload(std::string_view local_path) const;
  Result<Response> RunPRGUpload(std::string_view local_path) const;
  Result<Response> RunCRTUpload(std::string_view local_path) const;

  // The device's settings: the categories; a category's values ("*" and "?" match any
  // text), or with `item` what the device says about each matching item; one item set
  // from text, or a batch ({"<Category>": {"<Item>": value}}) sent as JSON; the flash copy.
  Result<Response> ConfigsList() const;
  Result<Response> ConfigsShow(std::string_view category, std::string_view item = {}) const;
  Result<Response> ConfigsSet(std::string_view category, std::string_view item,
                              std::string_view value) const;
  Result<Response> ConfigsBatch(std::string json) const;
  Result<Response> ConfigsSave() const;
  Result<Response> ConfigsLoad() const;
  Result<Response> ConfigsReset() const;

  Result<Response> StreamsStart(std::string_view stream, std::string_view ip) const;
  Result<Response> StreamsStop(std::string_view stream) const;

  // FTP file operations: one connection each, ended with QUIT on every way out.
  Result<std::vector<FileEntry>> FTPList(std::string_view path) const;
  // Stores the file at `local_path` ("-": standard input); returns the bytes sent. A file that
  // ends before the size it had when opened fails the upload. The bytes go to a temporary
  // name beside `remote_path` and replace the file there only once complete (and, with
  // `verify`, read back and found equal), so that a failed or interrupted upload leaves any
  // old file as it was.
  Result<std::uint64_t> FTPUpload(std::string_view local_path, std::string_view remote_path) const;
  Result<std::uint64_t> FTPUpload(std::string_view local_path, std::string_view remote_path,
                                  bool verify) const;
  // Retrieves the file into `local_path` ("-": standard output), replaced only once whole. A
  // link at `local_path` is followed or refused as `links` says: followed where the user
  // named it, refused where the path was made by joining a name to a folder.
  Status FTPDownload(std::string_view remote_path, std::string_view local_path,
                     platform::LinkRule links = platform::LinkRule::kFollow) const;
  Status FTPMkdir(std::string_view path) const;
  Status FTPDelete(std::string_view path) const;
  Status FTPDeleteDir(std::string_view path) const;
  Status FTPRename(std::string_view from, std::string_view to) const;
};

// Why a device path cannot travel inside an FTP command line (a carriage return, line feed or
// NUL byte would end the command early and pass the rest as commands of its own), or nothing.
// Commands ask it to refuse such a path before they contact the device; the FTP methods
// below do not check again: the FTP connection itself refuses to send such a command line.
std::optional<std::string> UnsafeFTPPath(std::string_view path);

// BaseURL "http://%s:%d" of host and port, the other settings as given; contacts nothing and
// checks nothing.
Client NewClient(const ClientOptions& options);
Client NewClient(std::string_view host, std::int64_t port, bool verbose, std::string password = {});

}  // namespace kelvo::api
