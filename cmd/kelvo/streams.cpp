#include "cmd/kelvo/root.h"

namespace kelvo::app {
namespace {

constexpr char kStreamsLong[] =
    "Start and stop video, audio, and debug streams on Ultimate 64.\n"
    "\n"
    "Streams are sent to the specified IP address on default ports:\n"
    "- video: port 11000\n"
    "- audio: port 11001\n"
    "- debug: port 11002\n"
    "\n"
    "This feature is only available on Ultimate 64 hardware.";

}  // namespace

void AddStreamsCommands(cli::Command& root) {
  [[maybe_unused]] cli::Command& streams = root.AddCommand({
      .use = "streams",
      .summary = "Data streams control (U64 only)",
      .long_description = kStreamsLong,
  });
  // The group's commands are added to `streams` here.
}

}  // namespace kelvo::app
