/*
 * Opens one FTP session through DialFTP and returns that connection's Exists answer for the path;
 * a failed dial is passed back unchanged.
 */
#include "internal/api/files_ftp_exists.h"

#include "internal/api/files_ftp_internal.h"

namespace kelvo::api {

Result<bool> FTPExists(const Client& client, std::string_view path) {
  Result<std::unique_ptr<ftp::Conn>> conn = internal::DialFTP(client);
  if (!conn) return tl::unexpected(conn.error());
  return (*conn)->Exists(path);
}

}  // namespace kelvo::api
