// Stores under a temporary name and renames over the target once the copy is known whole.
//
// The device renames onto no existing file (its RNTO answers 450), so there the target is
// deleted just before the second rename: the old file is missing only between the 250 of
// that DELE and the 250 of the RNTO that follows it, two short commands on the control
// connection. Servers that replace on rename take the first RNTO, and the target is never
// missing at all.

#include "internal/api/files_ftp_store.h"

#include <charconv>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "internal/api/files_ftp_tree.h"
#include "internal/util/stop.h"

namespace kelvo::api::internal {
namespace {

constexpr std::string_view kTemporaryTag = ".kelvo-";
constexpr std::string_view kVerifyFailed = "verify failed";

// The code of a server's refusal ("450 Rename failed." -> 450); nothing for errors that
// never got an answer (a connection gone, a time limit).
std::optional<int> ReplyCodeOf(std::string_view error) {
  if (error.size() < 4 || error[3] != ' ') return std::nullopt;
  int code = 0;
  const auto [end, ec] = std::from_chars(error.data(), error.data() + 3, code);
  if (ec != std::errc() || end != error.data() + 3 || code < 100) return std::nullopt;
  return code;
}

// `note` after `error`, on a line of its own when the error already spans several.
std::string WithNote(std::string_view error, std::string_view note) {
  while (error.ends_with('\n')) error.remove_suffix(1);
  const bool lines = error.find('\n') != std::string_view::npos;
  return fmt::format("{}{}{}", error, lines ? "\n" : "; ", note);
}

// Removes the temporary file; what is left to say about it, or "" when it is gone.
std::string Discard(ftp::Conn& conn, std::string_view temp) {
  if (StopRequested()) conn.BeginCleanUp();
  Status gone = conn.Delete(temp);
  if (gone) return "";
  // A store that failed before its first byte leaves nothing (the device makes the file
  // with the first data), and the DELE is refused: ask whether anything is there.
  Result<std::uint64_t> size = conn.Size(temp);
  if (!size && ReplyCodeOf(size.error())) return "";
  if (size) return fmt::format("the unfinished copy {} remains on the device", temp);
  return fmt::format("the unfinished copy {} may remain on the device", temp);
}

Status FailDiscarding(ftp::Conn& conn, std::string_view error, std::string_view temp) {
  const std::string left = Discard(conn, temp);
  return Fail(left.empty() ? std::string(error) : WithNote(error, left));
}

Status InterruptedStore(ftp::Conn& conn, std::string_view temp, std::string_view remote) {
  return FailDiscarding(
      conn, fmt::format("{}; {} on the device was left as it was", ftp::kInterrupted, remote),
      temp);
}

// Deletes the target and renames the copy into its place, both whatever a stop request
// says: stopping between them would leave neither under the target's name.
Status DeleteThenRename(ftp::Conn& conn, std::string_view temp, std::string_view remote,
                        std::string_view refusal) {
  conn.HeedStop(false);
  Status deleted = conn.Delete(remote);
  Status renamed = deleted ? conn.Rename(temp, remote) : Status();
  conn.HeedStop(true);
  if (!deleted) {
    return FailDiscarding(
        conn, fmt::format("the new copy could not take the name {}: {}", remote, refusal), temp);
  }
  if (!renamed) {
    return Fail(fmt::format(
        "{} was deleted to make way for the new copy, which could not take its name ({}); "
        "the new copy is on the device as {}",
        remote, renamed.error(), temp));
  }
  return {};
}

// Takes the target's name for the complete copy at `temp`.
Status Replace(ftp::Conn& conn, std::string_view temp, std::string_view remote) {
  Status renamed = conn.Rename(temp, remote);
  if (renamed) return {};
  if (StopRequested()) return InterruptedStore(conn, temp, remote);
  if (!ReplyCodeOf(renamed.error())) {
    return Fail(
        WithNote(renamed.error(),
                 fmt::format("{} was left as it was; the new copy may be on the device as {}",
                             remote, temp)));
  }
  // Refused: the device's answer when the target exists. Only now does the target go.
  return DeleteThenRename(conn, temp, remote, renamed.error());
}

// Whether the copy at `temp` holds the `sent` bytes, as far as the server can tell: true
// when it does, false when an empty upload made no file (the device makes the file with the
// first data), an error otherwise.
Result<bool> CheckHeld(ftp::Conn& conn, std::string_view temp, std::uint64_t sent) {
  Result<std::uint64_t> held = conn.Size(temp);
  if (held && *held == sent) return true;
  if (held) {
    return Fail(fmt::format("the device holds {} bytes of the {} sent", *held, sent));
  }
  const std::optional<int> code = ReplyCodeOf(held.error());
  // A server that knows no SIZE has still acknowledged the whole file.
  if (code && (*code == 500 || *code == 502 || *code == 504)) return true;
  if (code && sent == 0) return false;
  if (code) return Fail(fmt::format("the stored copy {} is gone: {}", temp, held.error()));
  return tl::unexpected(held.error());
}

}  // namespace

std::string TemporaryPathFor(std::string_view remote) {
  const std::size_t slash = remote.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : remote.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? remote : remote.substr(slash + 1);
  std::random_device random;
  const std::string tag = fmt::format("{}{:08x}", kTemporaryTag, random());
  // "." + name + tag within the device's longest name: the path grows by at most
  // kTemporaryNameExtra.
  std::size_t room = kMaxDeviceName - 1 - tag.size();
  if (name.size() > room) {
    // Never through the middle of a character of several bytes.
    while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80) --room;
    name = name.substr(0, room);
  }
  return fmt::format("{}.{}{}", folder, name, tag);
}

tl::unexpected<std::string> UploadFailure(std::string_view prefix, const std::string& error) {
  if (error.starts_with(ftp::kInterrupted) || error.starts_with(kVerifyFailed)) return Fail(error);
  return Wrap(prefix, error);
}

Status StoreReplacing(ftp::Conn& conn, const StoreRequest& request) {
  if (!ftp::IsSafeArgument(request.remote)) {
    return Fail("refusing to send a command that holds a carriage return, line feed or NUL byte");
  }
  const std::string temp = TemporaryPathFor(request.remote);
  if (temp.size() > kMaxDevicePath) {
    return Fail(fmt::format(
        "{} is too long to be stored beside under a temporary name (at most {} characters)",
        request.remote, kMaxDevicePath - kTemporaryNameExtra));
  }
  Status stored = conn.Stor(temp, request.source);
  if (StopRequested()) return InterruptedStore(conn, temp, request.remote);
  if (!stored) return FailDiscarding(conn, stored.error(), temp);
  Result<bool> held = CheckHeld(conn, temp, request.sent());
  // Nothing to put in place: the device takes an empty STOR of its own the same way, with a
  // 226 and no file.
  if (held && !*held) return {};
  Status same = held ? Status() : Status(tl::unexpected(held.error()));
  if (same && request.check) same = request.check(temp);
  if (StopRequested()) return InterruptedStore(conn, temp, request.remote);
  if (!same) {
    return FailDiscarding(
        conn, fmt::format("{}; {} was left as it was", same.error(), request.remote), temp);
  }
  return Replace(conn, temp, request.remote);
}

}  // namespace kelvo::api::internal
