#pragma once

// The pieces of the folder jobs that work on one logged-in connection, and the pure step
// that turns one device listing into entries of a plan (fuzzed: the names come from the
// device).

#include <string>
#include <string_view>
#include <vector>

#include "internal/api/files_ftp_tree.h"
#include "internal/ftp/conn.h"
#include "internal/ftp/listing.h"
#include "internal/util/result.h"
#include "internal/util/transfer_observer.h"

namespace kelvo::api::internal {

// `name` inside the device folder `folder`: "/" + name at the root.
std::string DeviceChild(std::string_view folder, std::string_view name);

// Adds the entries of the device folder `remote` (listed as `entries`; `relative` below the
// job's root, `local` its local counterpart) to `plan` in name order: files, and folders,
// to be listed next. "." and ".." are passed over; names
// that are no single file name ("a/b", "..\\x", control characters) are refused; links and
// other entries skipped. The folders come back as places (relative, local, device path).
std::vector<TreeFile> AddListedEntries(std::string_view remote, std::string_view relative,
                                       std::string_view local, std::vector<ftp::Entry> entries,
                                       TreePlan& plan);

// Lists the device folder `remote_root` and everything below it into `plan`, the root
// folder first (depth-first, each folder before its contents). Fails on a listing error or nesting
// beyond 64 levels.
Status ListTree(ftp::Conn& conn, std::string_view remote_root, std::string_view local_root,
                TreePlan& plan);

// Adds to `plan.refused` every folder and file of a download whose local path is a symbolic
// link already ("sub/a.prg: out/sub/a.prg is a symbolic link"): writing there would follow it
// out of the folder. The root is the user's to name and is followed; what lies beneath a
// refused folder is not looked at.
void RefuseLocalLinks(TreePlan& plan);

// Stores one file in place of any old one (see StoreReplacing), read back first when
// `verify`; tells `observer` (may be null) about it. Returns the bytes sent, which may differ
// from the size planned when the file changed meanwhile.
Result<std::uint64_t> StoreTreeFile(ftp::Conn& conn, const TreeFile& file, bool verify,
                                    TransferObserver* observer);

// Retrieves one file into its local path (replaced only once complete, a link there
// refused) through `buffer`.
Status RetrieveTreeFile(ftp::Conn& conn, const TreeFile& file, std::vector<char>& buffer,
                        TransferObserver* observer);

// Reads `remote` back and compares it with the local file, as VerifyUpload; `shown` names
// the device's copy in the errors.
Status CompareCopy(ftp::Conn& conn, std::string_view local_path, std::string_view remote_path,
                   std::string_view shown);

}  // namespace kelvo::api::internal
