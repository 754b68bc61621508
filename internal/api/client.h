#pragma once

// The device client: REST requests over HTTP and file operations over FTP.
// Network set-up happens only when a request is sent, so making a Client costs nothing.

#include <chrono>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/response.h"
#include "internal/util/result.h"

namespace kelvo::api {

// One entry of a device directory listing; JSON output keeps this field order.
struct FileEntry {
  std::string Name;
  std::uint64_t Size = 0;
  bool IsDir = false;
  std::string Type;  // "dir" or "file"
};

class Client {
 public:
  std::string BaseURL;  // "http://host:port", no trailing slash
  bool Verbose = false;
  std::string Password;  // sent as X-Password (and as the FTP password) when not empty
  std::chrono::milliseconds Timeout{30000};  // one limit on each whole HTTP exchange

  // REST transport. A Response means the device answered, whatever it said; an error
  // means no usable reply arrived ("invalid URL: ...", "HTTP request failed: ...", ...).
  Result<Response> Get(std::string_view route, const Query& query = {}) const;
  Result<Response> Put(std::string_view route, const Query& query = {}) const;
  // Streams `body` (read to its end) as application/octet-stream, chunked.
  Result<Response> Post(std::string_view route, std::istream& body, const Query& query = {}) const;

  // FTP file operations: one connection each, ended with QUIT on every way out.
  Result<std::vector<FileEntry>> FTPList(std::string_view path) const;
  Status FTPUpload(std::string_view local_path, std::string_view remote_path) const;
  Status FTPDownload(std::string_view remote_path, std::string_view local_path) const;
  Status FTPMkdir(std::string_view path) const;
  Status FTPDelete(std::string_view path) const;
  Status FTPDeleteDir(std::string_view path) const;
  Status FTPRename(std::string_view from, std::string_view to) const;
};

// BaseURL "http://%s:%d" of host and port; contacts nothing and checks nothing.
Client NewClient(std::string_view host, std::int64_t port, bool verbose,
                 std::string password = {});

}  // namespace kelvo::api
