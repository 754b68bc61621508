// The commands that send or take a file or a listing over a data connection.

#include "internal/sim/ftp_session.h"  // first: <utility> before the Asio headers

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <system_error>

#include <fmt/format.h>

#include "internal/sim/ftp_listing.h"

namespace kelvo::sim {
namespace fs = std::filesystem;

namespace {

// Size of each file read and data write. When a throttle is set, DataChunk makes reads smaller.
constexpr std::size_t kFileChunk = 64 * 1024;
constexpr std::string_view kAborted = "426 Connection closed; transfer aborted.";
constexpr std::string_view kNotTaken = "452 Requested action not taken.";

using asio::awaitable;

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string::npos; }

}  // namespace

awaitable<void> FTPSession::List(std::string arg) { co_await SendListing(arg, ListForm::kList); }
awaitable<void> FTPSession::Nlst(std::string arg) { co_await SendListing(arg, ListForm::kNames); }
awaitable<void> FTPSession::Mlsd(std::string arg) { co_await SendListing(arg, ListForm::kFacts); }

// Returns the entries one listing command sends. A wildcard in the last element filters a folder,
// an empty argument lists the current folder, and a file lists only itself.
Result<std::vector<StorageEntry>> FTPSession::ListingEntries(const std::string& arg) const {
  // "/USB0/games/a*.prg" leaves "a*.prg" as the pattern to test.
  std::string last = Storage::Normalize(arg, cwd_);
  last = last.substr(last.rfind('/') + 1);
  if (HasWildcard(last)) {
    // Inside a disk image the pattern matches the image's files, as this user sees them.
    const std::string full = Storage::Normalize(arg, cwd_);
    const std::string parent = full.substr(0, full.rfind('/'));
    Result<VirtualEntry> folder = Lookup(parent.empty() ? "/" : parent, true);
    // A pattern inside a disk image is matched here. Wildcards in the parent path, or host
    // folders, go to storage_.Match instead.
    if (folder && folder->image && !HasWildcard(parent)) {
      Result<std::vector<StorageEntry>> all = ListFolder(*folder);
      if (!all) return all;
      std::erase_if(*all,
                    [&](const StorageEntry& e) { return !Storage::WildcardMatch(last, e.name); });
      return all;
    }
    Result<std::vector<std::string>> matches = storage_.Match(arg, cwd_);
    if (!matches) return tl::unexpected(matches.error());
    std::vector<StorageEntry> entries;
    for (const std::string& path : *matches) {
      // A path that matched but can no longer be looked up is left out without an error.
      if (Result<VirtualEntry> entry = Lookup(path)) entries.push_back(std::move(entry->entry));
    }
    return entries;
  }
  Result<VirtualEntry> target = Lookup(arg.empty() ? "." : arg, true);
  if (!target) return tl::unexpected(target.error());
  if (!target->entry.is_dir) return std::vector<StorageEntry>{target->entry};
  return ListFolder(*target);
}

awaitable<void> FTPSession::SendListing(std::string arg, ListForm form) {
  // "LIST -la /USB0": ls options that many clients send are read and ignored.
  if (arg.starts_with('-')) {
    // "-la /USB0" becomes "/USB0", and a bare "-la" becomes "", which lists the current folder.
    std::size_t space = arg.find(' ');
    arg = space == std::string::npos ? "" : arg.substr(space + 1);
  }
  Result<std::vector<StorageEntry>> entries = ListingEntries(arg);
  if (!entries) {
    // No transfer follows, so both kinds of prepared data connection are dropped before the 451.
    DropPassive();
    active_.reset();
    co_await Reply("451 Requested action aborted: local error in processing.");
    co_return;
  }
  std::string payload;
  auto now = std::chrono::system_clock::now();
  for (const StorageEntry& entry : *entries) {
    switch (form) {
      case ListForm::kList:
        payload += FTPListLine(entry, now);
        break;
      case ListForm::kNames:
        // NLST sends bare names, cut to kMaxListedName characters.
        payload += entry.name.substr(0, kMaxListedName);
        break;
      case ListForm::kFacts:
        payload += FTPFactsLine(entry, entry.name);
        break;
    }
    payload += "\r\n";
  }
  // The whole listing is built before the data connection opens, so a lookup failure never opens
  // one.
  if (!co_await OpenData("File status okay; about to open data connection.")) co_return;
  bool sent = co_await SendData(payload);
  co_await FinishData(Outcome(sent, kAborted));
}

awaitable<void> FTPSession::Retr(std::string arg) {
  Result<VirtualEntry> target = arg.empty() ? Fail("missing path") : Lookup(arg);
  if (target && target->entry.is_dir) target = Fail("not a file");
  // Opened before the transfer is announced: the file read is the one that was checked.
  Result<StorageFile> file = Fail("");
  Result<std::string> member = Fail("");
  if (target && target->image) {
    // An image member is read whole into memory and sent in one SendData; a host file is streamed
    // in chunks.
    member = ReadMember(*target);
    if (!member) target = tl::unexpected(member.error());
  } else if (target) {
    file = storage_.OpenFile(target->host);
    if (!file) target = tl::unexpected(file.error());
  }
  if (!target) {
    DropPassive();
    active_.reset();
    co_await Refused(target.error());
    co_return;
  }
  // The size in the 150-style reply comes from the source that will actually be sent.
  std::uint64_t size = member ? member->size() : file->size;
  if (!co_await OpenData(
          fmt::format("Opening BINARY mode data connection for {} ({} bytes).", arg, size))) {
    co_return;
  }
  if (member) {
    bool sent = co_await SendData(*member);
    co_await FinishData(Outcome(sent, kAborted));
  } else {
    co_await SendFile(std::move(*file));
  }
}

awaitable<void> FTPSession::SendFile(StorageFile file) {
  std::vector<char> buffer(kFileChunk);
  for (;;) {
    auto n = file.fd.Read(buffer.data(), buffer.size());
    // A failed read (no value) aborts the transfer; a zero-byte read is end of file and counts as
    // sent.
    if (!n || *n == 0) {
      co_await FinishData(Outcome(n.has_value(), kAborted));
      co_return;
    }
    if (!co_await SendData(std::string_view(buffer.data(), *n))) {
      co_await FinishData(Outcome(false, kAborted));
      co_return;
    }
  }
}

awaitable<void> FTPSession::Stor(std::string arg) {
  std::optional<fs::path> host = co_await ResolveWritable(arg);
  if (!host) {
    DropPassive();
    active_.reset();
    co_return;
  }
  std::optional<StorageUpload> upload;
  // Before 3.15, an upload with no bytes still leaves an empty file at the target.
  if (!config_->options.firmware.AtLeast315()) {
    // Before 3.15 the file is opened before the transfer, so an empty upload makes one.
    Result<StorageUpload> begun = storage_.BeginUpload(*host);
    if (!begun) {
      DropPassive();
      active_.reset();
      co_await Refused(begun.error());
      co_return;
    }
    upload.emplace(std::move(*begun));
  }
  if (!co_await OpenData(fmt::format("Opening BINARY mode data connection for {}.", arg))) {
    co_return;
  }
  std::string outcome = co_await ReceiveFile(*host, std::move(upload));
  co_await FinishData(std::move(outcome));
}

awaitable<std::string> FTPSession::ReceiveFile(const fs::path& host,
                                               std::optional<StorageUpload> upload) {
  std::vector<char> buffer(kFileChunk);
  for (;;) {
    boost::system::error_code ec;
    ArmData();
    std::size_t n = co_await data_->async_read_some(
        asio::buffer(buffer.data(), DataChunk(buffer.size())), Await(ec));
    DisarmData();
    Moved(n);
    // Waits until the bytes moved so far fit the throttle's rate since the transfer started.
    co_await Paced(n);
    // From 3.15, a transfer that brings no bytes never begins an upload, so no file is made.
    if (n > 0 && !upload) {
      // From 3.15 the file is made when the first bytes come.
      Result<StorageUpload> begun = storage_.BeginUpload(host);
      if (!begun) co_return Outcome(false, kNotTaken);
      upload.emplace(std::move(*begun));
    }
    if (n > 0 && !upload->Write(std::string_view(buffer.data(), n))) {
      co_return Outcome(false, kNotTaken);
    }
    // End of stream is checked after writing, so bytes that arrive with the EOF are kept.
    if (ec == asio::error::eof) break;
    // Cut off or broken: the old file stays as it was and the partial one goes.
    if (ec) co_return Outcome(false, kAborted);
  }
  // Commit runs only after a clean EOF, so a failed commit answers 452 rather than 426.
  if (upload && !upload->Commit()) co_return Outcome(false, kNotTaken);
  co_return Outcome(true, "");
}

}  // namespace kelvo::sim
