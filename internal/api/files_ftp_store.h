#pragma once

// Storing a file so that the one already on the device survives every failure: the bytes go
// to a temporary name beside the target and take the target's name only once the server
// has acknowledged them whole (and, when asked, they have been read back). An upload that
// is interrupted or fails removes its temporary file and leaves the target as it was.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "internal/ftp/conn.h"
#include "internal/util/result.h"

namespace kelvo::api::internal {

// How much longer a temporary name's path may be than its target's.
inline constexpr std::size_t kTemporaryNameExtra = 16;

// A fresh temporary path beside the device path `remote`: its folder, then "." (hidden on
// most systems), as much of the name as fits in the device's 63 characters, and
// ".kelvo-" with eight random hex digits: "/SD/.game.prg.kelvo-3f09a2c1".
std::string TemporaryPathFor(std::string_view remote);

struct StoreRequest {
  std::string_view remote;
  ftp::Source source;
  // The bytes `source` has handed out so far; the device's copy must hold as many.
  std::function<std::uint64_t()> sent;
  // Reads the stored copy back and compares it, when set: it gets the temporary path.
  std::function<Status(std::string_view stored)> check;
};

// Stores as described above. An empty upload to a server that then holds no file under the
// temporary name (the device makes a file only with the first data) changes nothing and
// succeeds, as a STOR of the target itself would there. The error says what became of the target
// and, when the temporary file could not be removed (the connection is gone, say) or holds the only
// copy of the new file, names it. An interrupted store's error begins with "interrupted".
Status StoreReplacing(ftp::Conn& conn, const StoreRequest& request);

// A failure of StoreReplacing for the caller to return: `prefix` ("FTP upload failed") before
// it, unless it is an interruption or a failed read-back check, which say so themselves.
tl::unexpected<std::string> UploadFailure(std::string_view prefix, const std::string& error);

}  // namespace kelvo::api::internal
