// The scripted FTP server's commands that change its file tree.

#include <map>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/ftpfake/fake_ftp_session.h"

namespace kelvo::testing {

// Reads all facts under one lock, and each branch unlocks before Send. MKD needs a free path with
// a directory as its parent; DELE removes files only.
bool FakeFTPServer::Session::EditTree(const std::string& verb, const std::string& path) {
  std::unique_lock lock(server_.mutex_);
  auto& tree = server_.tree_;
  const auto found = tree.find(path);
  const bool exists = found != tree.end();
  const bool is_dir = exists && found->second.dir;
  const auto parent = tree.find(ParentFTPPath(path));
  const bool parent_is_dir = parent != tree.end() && parent->second.dir;
  if (verb == "MKD") {
    if (!exists && parent_is_dir) tree[path] = Node{true, {}};
    lock.unlock();
    Send(!exists && parent_is_dir ? fmt::format("257 \"{}\" created", path)
                                  : "550 Create directory operation failed.");
  } else if (verb == "DELE") {
    const bool is_file = exists && !is_dir;
    if (is_file) tree.erase(path);
    lock.unlock();
    Send(is_file ? "250 Delete operation successful." : "550 Delete operation failed.");
  } else if (verb == "RMD") {
    // The first key after "path/" begins with "path/" only when the directory has a child; with
    // "/SD/a" present, "/SD" is not empty. The root is never removed.
    auto next = tree.upper_bound(path + "/");
    const bool empty = next == tree.end() || !next->first.starts_with(path + "/");
    const bool removed = is_dir && path != "/" && empty;
    if (removed) tree.erase(path);
    lock.unlock();
    Send(removed ? "250 Remove directory operation successful."
                 : "550 Remove directory operation failed.");
  } else if (verb == "RNFR") {
    // A failed RNFR also clears an earlier source.
    rename_from_.reset();
    if (exists) rename_from_ = path;
    lock.unlock();
    Send(rename_from_ ? "350 Ready for RNTO." : "550 RNFR command failed.");
  } else if (verb == "RNTO") {
    lock.unlock();
    // The target must not exist and must have a directory as its parent.
    Rename(path, parent_is_dir && !exists);
  } else {
    return false;
  }
  return true;
}

void FakeFTPServer::Session::Rename(const std::string& to, bool target_free) {
  if (!rename_from_) {
    Send("503 RNFR required first.");
    return;
  }
  // The source is used up even when the rename fails, so every RNTO needs a fresh RNFR.
  const std::string from = *std::exchange(rename_from_, std::nullopt);
  if (!target_free) {
    Send("550 Rename failed.");
    return;
  }
  std::unique_lock lock(server_.mutex_);
  auto& tree = server_.tree_;
  std::map<std::string, Node> moved;
  for (auto it = tree.begin(); it != tree.end();) {
    // Testing from + "/" keeps "/USB0/ab" out of a move of "/USB0/a"; moving "/USB0/a" to "/SD/b"
    // turns "/USB0/a/x" into "/SD/b/x".
    if (it->first == from || it->first.starts_with(from + "/")) {
      moved[to + it->first.substr(from.size())] = std::move(it->second);
      it = tree.erase(it);
    } else {
      ++it;
    }
  }
  tree.merge(moved);
  lock.unlock();
  Send("250 Rename successful.");
}

}  // namespace kelvo::testing
