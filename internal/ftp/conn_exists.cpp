// Asking whether a path exists, to say why a command on it failed: the device's own answer
// to a missing path is often a general one ("451 ... local error in processing").

#include <optional>
#include <string>
#include <string_view>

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

Result<bool> Conn::IsFolder(std::string_view path) {
  // Before 3.15 the device answers a missing name to MLST with 501: CWD then decides.
  if (session_->features.contains("MLST")) {
    Result<Reply> listed = session_->Command(fmt::format("MLST {}", path));
    if (!listed) return tl::unexpected(listed.error());
    if (listed->code == kNotFound) return false;
    if (listed->code == 250) {
      // "Listing NAME", then the facts line, which RFC 3659 starts with a space and the
      // device does not.
      const std::size_t line = listed->text.find('\n');
      std::string_view facts =
          std::string_view(listed->text)
              .substr(line == std::string::npos ? listed->text.size() : line + 1);
      facts = facts.substr(0, facts.find('\n'));
      while (!facts.empty() && facts.front() == ' ') facts.remove_prefix(1);
      if (std::optional<Entry> entry = ParseMlsdLine(facts)) return entry->type == EntryType::kDir;
    }
  }
  Result<Reply> entered = session_->Command(fmt::format("CWD {}", path));
  if (!entered) return tl::unexpected(entered.error());
  if (entered->code == 250) return true;
  if (entered->code == kNotFound) return false;
  return Fail(entered->Error());
}

}  // namespace kelvo::ftp
