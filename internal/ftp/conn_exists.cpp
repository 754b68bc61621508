// Asking whether a path exists, to say why a command on it failed: the device's own answer
// to a missing path is often a general one ("451 ... local error in processing").

#include <fmt/format.h>

#include "internal/ftp/conn.h"
#include "internal/ftp/session.h"

namespace kelvo::ftp {
namespace {

constexpr int kNotFound = 550;

}  // namespace

Result<bool> Conn::Exists(std::string_view path) {
  // Firmware before 3.15 answers a missing name to MLST with 501, which a server may also
  // mean as "not understood": SIZE then decides.
  if (session_->features.contains("MLST")) {
    Result<Reply> listed = session_->Command(fmt::format("MLST {}", path));
    if (!listed) return tl::unexpected(listed.error());
    if (listed->code == 250) return true;
    if (listed->code == kNotFound) return false;
  }
  Result<Reply> sized = session_->Command(fmt::format("SIZE {}", path));
  if (!sized) return tl::unexpected(sized.error());
  if (sized->code == 213) return true;
  if (sized->code == kNotFound) return false;
  return Fail(sized->Error());
}

}  // namespace kelvo::ftp
