#pragma once

// One control connection of the FakeFTPServer; used only by its own .cpp files.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/ftpfake/fake_ftp_server.h"

namespace kelvo::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// "/a//b/./c/.." -> "/a/b": an absolute path with "." and ".." applied.
std::string CleanFTPPath(std::string_view path);
// "/a/b" -> "/a", "/a" -> "/".
std::string ParentFTPPath(const std::string& path);

struct FakeFTPServer::Listener {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

class FakeFTPServer::Session {
 public:
  Session(FakeFTPServer& server, tcp::socket socket);
  ~Session();
  void Run();

 private:
  bool ReadLine(std::string& line);
  void Send(std::string_view reply);
  // Returns false when the connection is to end.
  bool Handle(const std::string& verb, const std::string& arg);
  bool HandleLoggedIn(const std::string& verb, const std::string& arg);
  // MKD, DELE, RMD, RNFR and RNTO on the file tree; false for any other verb.
  bool EditTree(const std::string& verb, const std::string& path);
  // RNTO: moves the entry named by RNFR (and all beneath it) to `to`.
  void Rename(const std::string& to, bool target_free);

  void OpenPassive(bool extended);
  std::optional<tcp::socket> AcceptData(std::string_view opening = "150 Here comes the data.");
  // Waits, neither sending nor reading, until the client ends `data`; records how it did.
  void AwaitClientEnd(tcp::socket& data);
  void NoteEnding(const boost::system::error_code& ec);
  void SendData(const std::string& verb, const std::string& payload);
  void ReceiveData(const std::string& path);
  void List(const std::string& verb, const std::string& arg);
  std::string Resolve(const std::string& arg) const;

  FakeFTPServer& server_;
  tcp::socket socket_;
  std::string inbox_;
  std::string cwd_ = "/";
  bool logged_in_ = false;
  std::optional<std::string> rename_from_;
  std::unique_ptr<tcp::acceptor> passive_;
};

}  // namespace kelvo::testing
