#include "cmd/kelvo/root.h"

namespace kelvo::app {
namespace {

constexpr char kRunnersLong[] =
    "The runners commands allow you to play media files (SID, MOD) and\n"
    "execute programs (PRG, CRT) on the C64 Ultimate.\n"
    "\n"
    "Each command has two variants:\n"
    "- Without 'upload': Uses a file already on the KELVO filesystem\n"
    "- With 'upload': Uploads a local file and then executes it";

}  // namespace

void AddRunnersCommands(cli::Command& root) {
  [[maybe_unused]] cli::Command& runners = root.AddCommand({
      .use = "runners",
      .summary = "Media playback and program execution",
      .long_description = kRunnersLong,
  });
  // The group's commands are added to `runners` here.
}

}  // namespace kelvo::app
