#include "cmd/kelvo/root.h"

namespace kelvo::app {
namespace {

constexpr char kFsLong[] =
    "Complete filesystem access to C64 Ultimate via FTP.\n"
    "\n"
    "Upload and download files and directories, create directories,\n"
    "delete, copy, move files, and list directory contents including C64 disk images.\n"
    "\n"
    "All operations use FTP (port 21) with anonymous login.";

}  // namespace

void AddFsCommands(cli::Command& root) {
  [[maybe_unused]] cli::Command& fs = root.AddCommand({
      .use = "fs",
      .summary = "Filesystem operations via FTP",
      .long_description = kFsLong,
  });
  // The group's commands are added to `fs` here.
}

}  // namespace kelvo::app
