/*
 * Defines the ten commands under "runners" from one table. Each entry holds its help texts,
 * whether its argument is a local file to upload or a path on the device, whether it takes --song,
 * the function that sends its request, and its failure and success texts. AddRunnersCommands turns
 * each entry into a command taking exactly one argument, whose run hook calls RunRunner with that
 * entry. RunRunner checks that a local file exists, sends the request, hands the reply to
 * CheckReply with the entry's failure heading, and prints the success text with the file's base
 * name.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/client.h"
#include "internal/api/endpoints.h"
#include "internal/platform/path_rules.h"

namespace kelvo::app {
namespace {

// Long help of the parent command; each subcommand's own help comes from its table entry.
constexpr char kRunnersLong[] =
    "The runners commands allow you to play media files (SID, MOD) and\n"
    "execute programs (PRG, CRT) on the C64 Ultimate.\n"
    "\n"
    "Each command has two variants:\n"
    "- Without 'upload': Uses a file already on the C64 Ultimate filesystem\n"
    "- With 'upload': Uploads a local file and then executes it";

// Where the command's argument names its file.
enum class Source {
  kDevice,  // on the device's storage; passed on as typed
  kLocal,   // here; uploaded as the request body, "File not found" when it does not exist
};

// Sends the command's request for `path`; `song` is 0 for the commands without --song.
using RunnerRequest = std::function<Result<api::Response>(const api::Client&, std::string_view path,
                                                          std::int64_t song)>;

// One runners command. The ten differ only in texts, request and these two choices.
struct Runner {
  cli::CommandDef def;  // use, summary and long description; the rest is filled in here
  Source source;
  bool song = false;  // takes --song; a song above 0 is named in the message
  RunnerRequest send;
  // Heading shown when the request itself fails, such as a connection closed before any reply.
  const char* failure;
  const char* success;  // "{}" is the path's base name
};

// Device-file commands without a request method of their own send their row directly.
RunnerRequest Direct(const api::Endpoint& row) {
  // The endpoint row is captured by reference, so it must outlive the command, as the
  // namespace-level rows passed below do; the path is the call's only parameter and the song is
  // ignored.
  return [&row](const api::Client& client, std::string_view path, std::int64_t) {
    return client.Call(row, {}, {path});
  };
}

// Adapts a client upload method that takes only the path; the song is dropped.
RunnerRequest Upload(Result<api::Response> (api::Client::*upload)(std::string_view) const) {
  return [upload](const api::Client& client, std::string_view path, std::int64_t) {
    return (client.*upload)(path);
  };
}

const Runner kRunners[] = {
    {.def = {.use = "sidplay <file> [--song N]",
             .summary = "Play SID file from C64 Ultimate filesystem",
             .long_description =
                 "Play a SID file that is already stored on the C64 Ultimate filesystem."},
     .source = Source::kDevice,
     .song = true,
     .send = [](const api::Client& client, std::string_view path,
                std::int64_t song) { return client.SidPlay(path, song); },
     .failure = "Failed to play SID file",
     .success = "Playing SID file: {}"},
    {.def = {.use = "sidplay-upload <local-file> [--song N]",
             .summary = "Upload and play SID file",
             .long_description = "Upload a local SID file to the C64 Ultimate and play it."},
     .source = Source::kLocal,
     .song = true,
     .send = [](const api::Client& client, std::string_view path,
                std::int64_t song) { return client.SidPlayUpload(path, song); },
     .failure = "Failed to upload and play SID file",
     .success = "Uploaded and playing: {}"},
    {.def = {.use = "modplay <file>",
             .summary = "Play MOD file from C64 Ultimate filesystem",
             .long_description =
                 "Play an Amiga MOD file that is already stored on the C64 Ultimate filesystem."},
     .source = Source::kDevice,
     .send = Direct(api::endpoints::kModPlay),
     .failure = "Failed to play MOD file",
     .success = "Playing MOD file: {}"},
    {.def = {.use = "modplay-upload <local-file>",
             .summary = "Upload and play MOD file",
             .long_description = "Upload a local Amiga MOD file to the C64 Ultimate and play it."},
     .source = Source::kLocal,
     .send = Upload(&api::Client::ModPlayUpload),
     .failure = "Failed to upload and play MOD file",
     .success = "Uploaded and playing: {}"},
    {.def = {.use = "load-prg <file>",
             .summary = "Load PRG file from C64 Ultimate filesystem (no execution)",
             .long_description =
                 "Load a program into memory via DMA without executing it. The file must "
                 "already be on the C64 Ultimate filesystem."},
     .source = Source::kDevice,
     .send = Direct(api::endpoints::kLoadPRG),
     .failure = "Failed to load PRG file",
     .success = "Loaded PRG file: {}"},
    {.def =
         {.use = "load-prg-upload <local-file>",
          .summary = "Upload and load PRG file (no execution)",
          .long_description =
              "Upload a local program file and load it into memory via DMA without executing it."},
     .source = Source::kLocal,
     .send = Upload(&api::Client::LoadPRGUpload),
     .failure = "Failed to upload and load PRG file",
     .success = "Uploaded and loaded: {}"},
    {.def = {.use = "run-prg <file>",
             .summary = "Load and run PRG file from C64 Ultimate filesystem",
             .long_description =
                 "Load a program into memory and automatically execute it. The file must "
                 "already be on the C64 Ultimate filesystem."},
     .source = Source::kDevice,
     .send = Direct(api::endpoints::kRunPRG),
     .failure = "Failed to run PRG file",
     .success = "Running PRG file: {}"},
    {.def = {.use = "run-prg-upload <local-file>",
             .summary = "Upload and run PRG file",
             .long_description =
                 "Upload a local program file, load it into memory, and automatically execute it."},
     .source = Source::kLocal,
     .send = Upload(&api::Client::RunPRGUpload),
     .failure = "Failed to upload and run PRG file",
     .success = "Uploaded and running: {}"},
    {.def = {.use = "run-crt <file>",
             .summary = "Start cartridge file from C64 Ultimate filesystem",
             .long_description =
                 "Start a cartridge file with reset. The file must already be on the C64 "
                 "Ultimate filesystem."},
     .source = Source::kDevice,
     .send = Direct(api::endpoints::kRunCRT),
     .failure = "Failed to start cartridge",
     .success = "Starting cartridge: {}"},
    {.def = {.use = "run-crt-upload <local-file>",
             .summary = "Upload and start cartridge file",
             .long_description = "Upload a local cartridge file and start it with reset."},
     .source = Source::kLocal,
     .send = Upload(&api::Client::RunCRTUpload),
     .failure = "Failed to upload and start cartridge",
     .success = "Uploaded and starting: {}"},
};

void RunRunner(const Runner& runner, const cli::Context& ctx) {
  // ExactArgs(1) on every command ensures this argument exists.
  const std::string& path = ctx.Args()[0];
  // Only SID commands read --song; the others keep 0, so they never get a song suffix.
  const std::int64_t song = runner.song ? ctx.GetInt("song") : 0;
  // A missing local file is refused here, before any request is sent.
  if (runner.source == Source::kLocal) RequireLocalFile(path);

  CheckReply(runner.send(Device(), path, song), runner.failure);

  // The success text comes from the table, not a literal, so it is checked at run time; its {}
  // gets the base name, e.g. "/usb0/games/elite.prg" gives "Running PRG file: elite.prg".
  std::string message = fmt::format(fmt::runtime(runner.success), platform::BaseName(path));
  // Zero and negative songs add nothing; --song 3 adds " (song 3)".
  if (song > 0) message += fmt::format(" (song {})", song);
  Out().Success(message);
}

}  // namespace

void AddRunnersCommands(cli::Command& root) {
  cli::Command& runners = root.AddCommand({
      .use = "runners",
      .summary = "Media playback and program execution",
      .long_description = kRunnersLong,
  });
  for (const Runner& runner : kRunners) {
    cli::CommandDef def = runner.def;
    def.args = cli::ExactArgs(1);
    // Captures the table entry by reference, which holds because kRunners lives as long as the
    // program.
    def.run = [&runner](const cli::Context& ctx) { RunRunner(runner, ctx); };
    // Completion offers local files for the upload commands and device paths for the others.
    def.arg_completions = {runner.source == Source::kLocal ? cli::LocalFiles() : DevicePaths()};
    if (runner.song) {
      // Default 0, which RunRunner treats as no song to name.
      def.flags.push_back(cli::IntFlag("song", 0, "Song number to play (default: 0)"));
    }
    runners.AddCommand(std::move(def));
  }
}

}  // namespace kelvo::app
