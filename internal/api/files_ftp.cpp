// The FTP file operations of the device client: one connection per operation, logged in
// as the client's FTP user (anonymous unless set) with the network password, ended with
// QUIT on every way out.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/api/download_target.h"
#include "internal/api/files_ftp_internal.h"
#include "internal/api/files_ftp_store.h"
#include "internal/api/files_ftp_tree_internal.h"
#include "internal/api/links.h"
#include "internal/api/trace.h"
#include "internal/api/transfer_report.h"
#include "internal/api/upload_source.h"
#include "internal/ftp/conn.h"
#include "internal/platform/file_io.h"
#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/temp_file.h"

namespace kelvo::api {
namespace internal {

// Normalizes a slash path by its text alone. Empty and "." elements drop out, and ".." removes the
// element kept before it. A ".." with nothing to remove is kept only in a relative path, so a
// rooted path stops at "/". Examples: "a/../../b" gives "../b", "/a/../../b" gives "/b", and both
// "" and "a/.." give ".".
std::string CleanSlashPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // With no further slash, the rest of the text is the last element. A trailing slash leaves an
    // empty view, which also ends the loop.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cannot cancel an earlier "..", so relative climbs such as "../.." add up.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string clean = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) clean += '/';
    clean += parts[i];
  }
  // A rooted path with no elements is already "/", so only a relative path can end up as ".".
  return clean.empty() ? "." : clean;
}

// Keeps the text up to and including the last slash, then cleans it. "/SD/games/a.prg" gives
// "/SD/games", "/a.prg" gives "/", and "a.prg", which has no slash, gives ".".
std::string SlashParent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return CleanSlashPath(slash == std::string_view::npos ? "" : path.substr(0, slash + 1));
}

// Lists each directory level from the top down as a rooted path, ready to be made one by one. Both
// "SD/games/x" and "/SD/games/x" give "/SD", "/SD/games" and "/SD/games/x". The leading slash is
// dropped here and put back on every result, so relative input is treated as rooted.
std::vector<std::string> MkdirAllPaths(std::string_view dir) {
  if (dir.starts_with('/')) dir.remove_prefix(1);
  std::vector<std::string> paths;
  std::string prefix;
  while (!dir.empty()) {
    std::size_t slash = dir.find('/');
    std::string_view part = dir.substr(0, slash);
    dir = slash == std::string_view::npos ? std::string_view() : dir.substr(slash + 1);
    if (part.empty()) continue;
    // The growing prefix is cleaned at each step, which folds "." and ".." elements. As a result,
    // "a/./b" gives "/a", "/a" and "/a/b", with a repeated level.
    prefix = CleanSlashPath(prefix.empty() ? std::string(part) : prefix + "/" + std::string(part));
    paths.push_back("/" + prefix);
  }
  return paths;
}

// Sent as the password whenever the client's Password is empty, whatever the user name.
constexpr std::string_view kAnonymousPassword = "guestpass";

namespace {

// One connection and login; `stage` receives what failed.
Result<std::unique_ptr<ftp::Conn>> DialOnce(const Client& client, std::string_view& stage) {
  ftp::Trace trace;
  // Without verbose mode, trace stays default-constructed and no protocol lines are traced.
  if (client.Verbose) trace = [](std::string_view line) { TraceLine(line); };
  // A dialer set on the client is used in place of NetworkDialer().
  const FTPDialer& dialer = client.Dialer ? *client.Dialer : NetworkDialer();
  // stage is set before each step, so on failure it names the step that failed. It stays "FTP dial
  // failed" when Dial itself fails.
  stage = "FTP dial failed";
  auto conn = dialer.Dial(client.FTPHost, client.FTPPort, client.Timeout, std::move(trace));
  // The dial error goes back without the stage; DialFTP adds the stage when it wraps the error.
  if (!conn) return conn;
  std::string_view user =
      client.FTPUser.empty() ? std::string_view("anonymous") : std::string_view(client.FTPUser);
  std::string_view password =
      client.Password.empty() ? kAnonymousPassword : std::string_view(client.Password);
  // A failed login drops the connection, which ends it with QUIT. Only a refused user name
  // or password is a failed login (and gets the password hint); anything else on the way
  // into the session is not the password's fault.
  ftp::LoginFailure why = ftp::LoginFailure::kOther;
  if (Status login = (*conn)->Login(user, password, &why); !login) {
    stage = why == ftp::LoginFailure::kRefused ? kFTPLoginRefused : "FTP session setup failed";
    return tl::unexpected(login.error());
  }
  return conn;
}

}  // namespace

// Dials once. Then, for each pause in the schedule, it dials again only while the last attempt
// failed with a busy error, so n pauses allow at most n + 1 attempts. Example: with pauses of 1, 2
// and 3 ms and a server busy throughout, there are four attempts and 6 ms of waiting, and
// BusyNote(4, 6ms) is appended to the error.
Result<std::unique_ptr<ftp::Conn>> DialFTP(const Client& client) {
  const std::vector<std::chrono::milliseconds> pauses =
      client.BusyPauses ? *client.BusyPauses : ftp::DefaultBusyPauses();
  std::string_view stage;
  Result<std::unique_ptr<ftp::Conn>> conn = DialOnce(client, stage);
  // A device at its session limit turns a login away before it has done anything, so
  // trying again shortly is safe; other sessions often end within seconds.
  std::chrono::milliseconds waited(0);
  std::size_t tries = 1;
  for (std::chrono::milliseconds pause : pauses) {
    // A success or any failure that is not busy ends the retries at once, so a refused password is
    // never tried again.
    if (conn || !ftp::IsBusyError(conn.error())) break;
    // A pause cut short by a stop returns the interruption text without any stage.
    if (!ftp::PauseUnlessStopped(pause)) return Fail(std::string(ftp::kInterrupted));
    waited += pause;
    ++tries;
    conn = DialOnce(client, stage);
  }
  // stage comes from the last attempt, because each DialOnce overwrites it.
  if (!conn && tries > 1) {
    return Wrap(stage, conn.error() + ftp::BusyNote(tries, waited));
  }
  if (!conn) return Wrap(stage, conn.error());
  (*conn)->SetBusyPauses(pauses);
  return conn;
}

}  // namespace internal

// Returns nothing for a path that FTP can carry. Otherwise it returns a message in which CR, LF
// and NUL are shown as the escapes \r, \n and \0, so the message stays on one line and shows where
// they were.
std::optional<std::string> UnsafeFTPPath(std::string_view path) {
  if (ftp::IsSafeArgument(path)) return std::nullopt;
  std::string shown;
  for (char c : path) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return fmt::format(
      "device path \"{}\" holds a carriage return, line feed or NUL byte, which FTP cannot carry",
      shown);
}

namespace {

// 1 << 20 = 1048576 bytes, allocated once per download.
constexpr std::size_t kBufferSize = 1 << 20;

using ConnPtr = std::unique_ptr<ftp::Conn>;

// What an interrupted download did: the temporary file goes with its target on the way out.
std::string Interrupted(std::string_view local_path) {
  // The standard stream has no file to name, so only the interruption is reported.
  if (local_path == kStandardStream) return std::string(ftp::kInterrupted);
  return fmt::format("{}; nothing was written to {}", ftp::kInterrupted, local_path);
}

// Creates every directory down to `dir`; the server's answers do not matter (most of the
// directories usually exist already).
void ftpMkdirAll(ftp::Conn& conn, std::string_view dir) {
  // Each level is asked for separately, top down, and every answer, failures included, is
  // discarded.
  for (const std::string& path : internal::MkdirAllPaths(dir)) (void)conn.MakeDir(path);
}

}  // namespace

// Converts the device listing into FileEntry values, moving each name across. Any entry type other
// than a directory is reported as "file".
Result<std::vector<FileEntry>> Client::FTPList(std::string_view path) const {
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());
  Result<std::vector<ftp::Entry>> listed = (*conn)->List(path);
  if (!listed) return Wrap("failed to list directory", listed.error());
  std::vector<FileEntry> entries;
  entries.reserve(listed->size());
  for (ftp::Entry& entry : *listed) {
    bool dir = entry.type == ftp::EntryType::kDir;
    entries.push_back(FileEntry{std::move(entry.name), entry.size, dir, dir ? "dir" : "file"});
  }
  return entries;
}

Result<std::uint64_t> Client::FTPUpload(std::string_view local_path,
                                        std::string_view remote_path) const {
  return FTPUpload(local_path, remote_path, false);
}

// Opens the local source before dialing, so a local file that cannot be opened costs no session.
// It then makes the missing parent directories, streams the file while reporting progress, and
// returns the count of bytes read from the source.
Result<std::uint64_t> Client::FTPUpload(std::string_view local_path, std::string_view remote_path,
                                        bool verify) const {
  Result<UploadSource> source = UploadSource::Open(local_path);
  if (!source) return Wrap("failed to open local file", source.error());
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());

  std::string parent = internal::SlashParent(remote_path);
  // A target at the root, or a relative name with no parent, needs no directories.
  if (parent != "." && parent != "/") ftpMkdirAll(**conn, parent);

  // The report's total is the source size taken when it was opened.
  internal::FileReport report(Observer.get(), remote_path, source->size());
  internal::StoreRequest request{
      .remote = remote_path,
      .source =
          [&](std::span<char> buffer) {
            // Progress counts bytes as they are read from the source, not as the server takes
            // them.
            Result<std::size_t> got = source->Read(buffer.data(), buffer.size());
            if (got) report.Add(*got);
            return got;
          },
      .sent = [&] { return source->read(); },
      .check = {},
  };
  if (verify) {
    // The check borrows conn and local_path by reference and compares the stored copy over the
    // same session, so it must not outlive this call.
    request.check = [&](std::string_view stored) {
      return internal::CompareCopy(**conn, local_path, stored,
                                   fmt::format("the copy stored for {}", remote_path));
    };
  }
  Status stored = internal::StoreReplacing(**conn, request);
  if (!stored) return internal::UploadFailure("FTP upload failed", stored.error());
  // Returns the byte count the source actually read, not the size taken when it was opened.
  return source->read();
}

// The remote transfer is opened before any local directory or file is made, so a remote file that
// cannot be retrieved leaves nothing behind locally.
Status Client::FTPDownload(std::string_view remote_path, std::string_view local_path,
                           platform::LinkRule links) const {
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());
  // Declared after the connection: on the way out the local file goes first, then the
  // transfer, then the connection.
  Result<std::unique_ptr<ftp::Transfer>> transfer = (*conn)->Retr(remote_path);
  // An interruption is reported through Interrupted rather than wrapped, so the interruption text
  // comes first.
  if (!transfer && transfer.error() == ftp::kInterrupted) return Fail(Interrupted(local_path));
  if (!transfer) return Wrap("FTP download failed", transfer.error());

  std::string parent = platform::FromFsPath(platform::ToFsPath(local_path).parent_path());
  // Directories are made only for a real local path, never for the standard stream.
  if (!parent.empty() && local_path != kStandardStream) {
    if (Status made = platform::MakeDirs(parent, 0755); !made) {
      return Wrap("failed to create local directory", made.error());
    }
  }
  Result<DownloadTarget> target = DownloadTarget::Open(local_path, links);
  if (!target) return Wrap("failed to create local file", target.error());

  std::vector<char> buffer(kBufferSize);
  std::uint64_t received = 0;
  // The announced size may be absent; the report is handed whatever the server gave.
  internal::FileReport report(Observer.get(), remote_path, (*transfer)->announced_size());
  for (;;) {
    Result<std::size_t> n = (*transfer)->Read(buffer);
    if (!n && n.error() == ftp::kInterrupted) return Fail(Interrupted(local_path));
    if (!n) return Wrap("failed to write file", n.error());
    if (*n == 0) break;
    received += *n;
    report.Add(*n);
    if (Status written = target->Write(std::string_view(buffer.data(), *n)); !written) {
      // kReaderGone is returned as it is, so the caller can still match it exactly.
      if (written.error() == kReaderGone) return written;
      return Wrap("failed to write file", written.error());
    }
  }
  // A server that broke the transfer off says so in its closing reply; the end of the data
  // alone looks the same as a complete file.
  if (Status closed = (*transfer)->Close(); !closed) {
    return Wrap("FTP download failed", closed.error());
  }
  // Some servers answer 226 however the transfer went; the size they announced tells.
  std::optional<std::uint64_t> announced = (*transfer)->announced_size();
  // Example: with 1000 bytes announced and 600 received, the error reads "the transfer ended after
  // 600 of the 1000 bytes announced". Receiving more bytes than announced is not treated as an
  // error here.
  if (announced && received < *announced) {
    return Wrap(
        "FTP download failed",
        fmt::format("the transfer ended after {} of the {} bytes announced", received, *announced));
  }
  // Finish is reached only after Close and the size check have both passed.
  if (Status finished = target->Finish(); !finished) {
    return Wrap("failed to write file", finished.error());
  }
  return {};
}

// Each of these single-command operations opens its own session and wraps only the command's
// error. A dial error already carries its stage and is passed back as it is.
Status Client::FTPMkdir(std::string_view path) const {
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());
  if (Status made = (*conn)->MakeDir(path); !made) {
    return Wrap("failed to create directory", made.error());
  }
  return {};
}

Status Client::FTPDelete(std::string_view path) const {
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());
  if (Status deleted = (*conn)->Delete(path); !deleted) {
    return Wrap("failed to delete file", deleted.error());
  }
  return {};
}

Status Client::FTPDeleteDir(std::string_view path) const {
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());
  if (Status removed = (*conn)->RemoveDir(path); !removed) {
    return Wrap("failed to delete directory", removed.error());
  }
  return {};
}

Status Client::FTPRename(std::string_view from, std::string_view to) const {
  Result<ConnPtr> conn = internal::DialFTP(*this);
  if (!conn) return tl::unexpected(conn.error());
  if (Status renamed = (*conn)->Rename(from, to); !renamed) {
    return Wrap("failed to rename", renamed.error());
  }
  return {};
}

}  // namespace kelvo::api
