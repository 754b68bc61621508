#include "cmd/kelvo/root.h"

namespace kelvo::app {
namespace {

constexpr char kFilesLong[] =
    "File manipulation on the C64 Ultimate filesystem.\n"
    "\n"
    "Commands include getting file info and creating disk images (D64, D71, D81, DNP).";

}  // namespace

void AddFilesCommands(cli::Command& root) {
  [[maybe_unused]] cli::Command& files = root.AddCommand({
      .use = "files",
      .summary = "File operations",
      .long_description = kFilesLong,
  });
  // The group's commands are added to `files` here.
}

}  // namespace kelvo::app
