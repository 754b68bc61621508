// The `fs` group: file-level access to the device's storage. Every command but `cat` works
// over FTP; `cat` asks the REST service what it knows about one file.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/fs_cat.h"
#include "cmd/kelvo/fs_images.h"
#include "cmd/kelvo/fs_send.h"
#include "cmd/kelvo/fs_tree.h"
#include "cmd/kelvo/path_note.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/reply_fields.h"
#include "cmd/kelvo/root.h"
#include "internal/api/files_ftp_images.h"
#include "internal/api/files_ftp_tree.h"
#include "internal/output/stream.h"
#include "internal/platform/file_status.h"
#include "internal/platform/path_rules.h"
#include "internal/util/ascii.h"

namespace kelvo::app {

namespace {

// Long help of the `fs` group, describing the FTP port and logins used by its commands.
constexpr char kFsLong[] =
    "Complete filesystem access to C64 Ultimate via FTP.\n"
    "\n"
    "Upload and download files and directories, create directories,\n"
    "delete, copy, move files, and list directory contents including C64 disk images.\n"
    "\n"
    "All operations use FTP on the configured FTP port (ftp_port or KELVO_FTP_PORT, 21\n"
    "by default), logged in as \"anonymous\" with the network password when one is\n"
    "set; reading inside a disk or tape image (a path such as /USB0/games.d64/elite.prg)\n"
    "logs in as \"dirs\", for which the device shows images as folders.";

// Lists one device folder. In JSON mode the output is a list of records; otherwise it is an icon
// table, or a notice when the folder is empty.
void RunLs(const cli::Context& ctx) {
  // With no argument the root is listed. This matches the command's MaximumNArgs(1).
  const std::string path = ctx.Args().empty() ? "/" : ctx.Args()[0];
  // The path is checked before any connection is made, so a path unfit for FTP fails without a
  // request.
  RequireFTPSafe(path, "Failed to list directory");
  // An image, as itself or as a folder, is shown from its own directory; a path further
  // into it is the device's to list.
  if (std::optional<api::ImagePath> image = api::FindImagePath(path);
      image && image->inside.empty()) {
    // ListImage produces the whole output for this case, so nothing below runs for an image named
    // as itself.
    ListImage(path, *image);
    return;
  }
  // ReaderFor chooses the connection for this path, so a plain folder and a path further into an
  // image go through the same listing call.
  Result<std::vector<api::FileEntry>> entries = api::ReaderFor(Device(), path).FTPList(path);
  if (!entries)
    Out().Error("Failed to list directory", WithMissingPathNote({entries.error()}, path));
  // An empty folder gives a notice only in text mode; JSON mode falls through and prints an empty
  // list.
  if (entries->empty() && !Out().IsJSON()) {
    Out().Info(fmt::format("Directory is empty: {}", path));
    return;
  }
  if (Out().IsJSON()) {
    // Records keep the raw fields, so JSON carries the numeric Size and the boolean IsDir even for
    // folders.
    output::List list;
    list.reserve(entries->size());
    for (const api::FileEntry& entry : *entries) {
      list.emplace_back(output::Record{{{"Name", entry.Name},
                                        {"Size", entry.Size},
                                        {"IsDir", entry.IsDir},
                                        {"Type", entry.Type}}});
    }
    Out().PrintData(output::Value(std::move(list)));
    return;
  }
  Out().PrintHeader(fmt::format("📁 {}", path));
  std::vector<std::vector<std::string>> rows;
  rows.reserve(entries->size());
  for (const api::FileEntry& entry : *entries) {
    // Folders show "-" in place of a size; files show their Size formatted as text.
    if (entry.IsDir) {
      rows.push_back({"📁", entry.Name, "dir", "-"});
    } else {
      rows.push_back({"📄", entry.Name, "file", fmt::format("{}", entry.Size)});
    }
  }
  // The first column header is empty because that column holds only the icon.
  Out().PrintTable({"", "Name", "Type", "Size"}, rows);
}

// Creates one folder; the path is checked before the request and echoed in the success report.
void RunMkdir(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  RequireFTPSafe(path, "Failed to create directory");
  if (Status made = Device().FTPMkdir(path); !made) {
    Out().Error("Failed to create directory", {made.error()});
  }
  Out().Success("Directory created", output::Map{{"path", path}});
}

// With --recursive the whole command is handed to RunRmTree before any check here. The
// RequireFTPSafe call and the fallback below apply only to a single delete.
void RunRm(const cli::Context& ctx) {
  if (ctx.GetBool("recursive")) {
    RunRmTree(ctx);
    return;
  }
  const std::string& path = ctx.Args()[0];
  RequireFTPSafe(path, "Failed to delete");
  // The path may name a file or a directory; FTP has a command for each. When both fail,
  // the directory removal's answer is the one reported.
  if (Status deleted = Device().FTPDelete(path); !deleted) {
    // Reached only when the file delete failed. A successful directory removal still leads to
    // "Deleted", so the caller never sees the first error.
    if (Status removed = Device().FTPDeleteDir(path); !removed) {
      Out().Error("Failed to delete", WithMissingPathNote({removed.error()}, path));
    }
  }
  // Reached after either removal succeeds; the report carries only the path, not which kind was
  // removed.
  Out().Success("Deleted", output::Map{{"path", path}});
}

// Renames in one request; both paths must pass RequireFTPSafe before it is sent.
void RunMv(const cli::Context& ctx) {
  const std::string& from = ctx.Args()[0];
  const std::string& to = ctx.Args()[1];
  RequireFTPSafe(from, "Failed to move/rename");
  RequireFTPSafe(to, "Failed to move/rename");
  // One rename covers both moving and renaming, so the success report gives from and to as typed.
  if (Status renamed = Device().FTPRename(from, to); !renamed) {
    Out().Error("Failed to move/rename", {renamed.error()});
  }
  Out().Success("Moved/renamed", output::Map{{"from", from}, {"to", to}});
}

}  // namespace

// Registers the `fs` group and its eight subcommands. The handlers of upload, download, cp, cat
// and rm -r are named here but defined outside this file.
void AddFsCommands(cli::Command& root) {
  cli::Command& fs = root.AddCommand({
      .use = "fs",
      .summary = "Filesystem operations via FTP",
      .long_description = kFsLong,
  });
  // The path is optional (at most one argument); RunLs falls back to "/".
  fs.AddCommand({
      .use = "ls [path]",
      .summary = "List directory contents",
      .long_description = "List files and directories on the C64 Ultimate filesystem.\n"
                          "\n"
                          "A disk or tape image (.d64, .d71, .d81, .dnp, .t64), named as itself\n"
                          "or as a folder (with a trailing /), is listed from its own directory:\n"
                          "the disk name and ID, each file with its size in blocks and its type,\n"
                          "and the blocks free. A path further into an image lists the files\n"
                          "the device finds there, named name.type.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs ls /\n"
                          "  kelvo fs ls /SD/games\n"
                          "  kelvo fs ls /USB0\n"
                          "  kelvo fs ls /USB0/games.d64\n"
                          "  kelvo fs ls /USB0/games.d64/elite.prg",
      .args = cli::MaximumNArgs(1),
      .arg_completions = {DevicePaths()},
      .run = RunLs,
  });
  // At least two arguments: every one but the last is local and the last names the device target.
  // The two completions offer local files and device paths.
  fs.AddCommand({
      .use = "upload <local-path>... <remote-path>",
      .summary = "Upload file to C64 Ultimate",
      .long_description = "Upload a local file to the C64 Ultimate filesystem via FTP.\n"
                          "A local path of - reads standard input. A remote path that is a\n"
                          "folder on the device, or ends in /, takes the file under its own\n"
                          "name; several local files go into the folder the last path names.\n"
                          "\n"
                          "With -r, the local folder's contents go into the device folder,\n"
                          "folders created as needed, over one connection. Symbolic links out\n"
                          "of the folder are skipped; names the device cannot store stop the\n"
                          "upload before anything is sent.\n"
                          "\n"
                          "Each file is stored under a temporary name beside its target and\n"
                          "takes the target's name only once complete, so that an upload that\n"
                          "fails or is interrupted leaves the file already there as it was.\n"
                          "--verify reads each stored file back and compares it before that;\n"
                          "a bad copy is removed and the old file kept.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs upload game.prg /USB0/games/game.prg\n"
                          "  kelvo fs upload game.prg intro.prg /USB0/games/\n"
                          "  kelvo fs upload disk.d64 /SD/disks/disk.d64\n"
                          "  kelvo fs upload --verify disk.d64 /USB0/disks/disk.d64\n"
                          "  kelvo fs upload -r ./games /USB0/games",
      .args = cli::MinimumNArgs(2),
      .arg_completions = {cli::LocalFiles(), DevicePaths()},
      .flags = {RecursiveFlag("Upload a folder with everything in it"),
                cli::BoolFlag("verify", false, "Read each file back after storing it and compare")},
      .run = RunUpload,
  });
  // At least one argument, since the local path is optional. Here the completion order is
  // reversed: device paths first, then local files.
  fs.AddCommand({
      .use = "download <remote-path>... [local-path]",
      .summary = "Download file from C64 Ultimate",
      .long_description = "Download a file from the C64 Ultimate filesystem via FTP.\n"
                          "Without a local path, or with a folder, the file keeps its name;\n"
                          "several remote paths go into the local folder the last path names;\n"
                          "a local path of - writes it to standard output. A path through a\n"
                          "disk or tape image reads a file inside it, named as fs ls of the\n"
                          "image's folder shows it (name.type), or as fs ls of the image\n"
                          "shows it (NAME) when only one file there has that name.\n"
                          "\n"
                          "With -r, the device folder's contents go into the local folder (its\n"
                          "name in the current folder when none is given), over one connection;\n"
                          "each file is replaced only once it is complete.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs download /USB0/games/game.prg ./game.prg\n"
                          "  kelvo fs download /SD/disks/disk.d64 ./disk.d64\n"
                          "  kelvo fs download /SD/disks/disk.d64\n"
                          "  kelvo fs download /SD/a.prg /SD/b.prg ./backup\n"
                          "  kelvo fs download /SD/disks/disk.d64/elite.prg\n"
                          "  kelvo fs download -r /USB0/games ./games-backup",
      .args = cli::MinimumNArgs(1),
      .arg_completions = {DevicePaths(), cli::LocalFiles()},
      .flags = {RecursiveFlag("Download a folder with everything in it")},
      .run = RunDownload,
  });
  // Exactly one path, handled by RunMkdir in this file.
  fs.AddCommand({
      .use = "mkdir <path>",
      .summary = "Create directory",
      .long_description = "Create a new directory on the C64 Ultimate filesystem.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs mkdir /USB0/newgames\n"
                          "  kelvo fs mkdir /SD/backups",
      .args = cli::ExactArgs(1),
      .arg_completions = {DevicePaths()},
      .run = RunMkdir,
  });
  // ExactArgs(1) holds with -r too, so a recursive delete also takes one path. --yes is offered
  // for answering the question when no terminal is present.
  fs.AddCommand({
      .use = "rm <path>",
      .summary = "Remove file or directory",
      .long_description = "Delete a file or empty directory on the C64 Ultimate filesystem.\n"
                          "\n"
                          "With -r, a directory goes with everything in it, after a question on\n"
                          "the terminal; without a terminal, --yes answers it.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs rm /USB0/old-game.prg\n"
                          "  kelvo fs rm /SD/empty-dir\n"
                          "  kelvo fs rm -r /SD/old-games\n"
                          "  kelvo fs rm -r --yes /SD/old-games",
      .args = cli::ExactArgs(1),
      .arg_completions = {DevicePaths()},
      .flags = {RecursiveFlag("Remove a directory with everything in it"), YesFlag()},
      .run = RunRm,
  });
  // Two device paths, both completed from the device and both checked in RunMv.
  fs.AddCommand({
      .use = "mv <source> <destination>",
      .summary = "Move or rename file/directory",
      .long_description = "Move or rename a file or directory on the C64 Ultimate filesystem.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs mv /USB0/old-name.prg /USB0/new-name.prg\n"
                          "  kelvo fs mv /SD/games /SD/c64-games",
      .args = cli::ExactArgs(2),
      .arg_completions = {DevicePaths(), DevicePaths()},
      .run = RunMv,
  });
  // --verify defaults to false; both paths are device paths, completed as such.
  fs.AddCommand({
      .use = "cp <source> <destination>",
      .summary = "Copy file",
      .long_description = "Copy a file on the C64 Ultimate filesystem. A destination that is\n"
                          "a folder on the device, or ends in /, takes the file under its own\n"
                          "name.\n"
                          "\n"
                          "Note: This downloads the file and re-uploads it to the new location.\n"
                          "The source may be a file inside a disk or tape image; images\n"
                          "themselves cannot be written into.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs cp /USB0/game.prg /SD/backup/game.prg\n"
                          "  kelvo fs cp /USB0/game.prg /SD/backup/\n"
                          "  kelvo fs cp /USB0/games.d64/elite.prg /SD/elite.prg\n"
                          "  kelvo fs cp --verify /USB0/game.prg /SD/backup/game.prg",
      .args = cli::ExactArgs(2),
      .arg_completions = {DevicePaths(), DevicePaths()},
      .flags = {cli::BoolFlag("verify", false, "Read the copy back after storing it and compare")},
      .run = RunCp,
  });
  // A single path; RunFsCat produces the output.
  fs.AddCommand({
      .use = "cat <path>",
      .summary = "Show file information",
      .long_description = "Display information about a file.\n"
                          "\n"
                          "For a disk or tape image (.d64, .d71, .d81, .dnp, .t64), fs ls\n"
                          "shows the directory it holds.\n"
                          "\n"
                          "Examples:\n"
                          "  kelvo fs cat /USB0/game.prg",
      .args = cli::ExactArgs(1),
      .arg_completions = {DevicePaths()},
      .run = RunFsCat,
  });
}

}  // namespace kelvo::app
