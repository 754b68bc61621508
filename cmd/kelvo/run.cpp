/*
 * Implements kelvo run. The file's extension picks one of five kinds, a local file is uploaded
 * while an absent absolute path is used on the device, and flags that do nothing for the kind are
 * refused before any request. Programs, cartridges, SID and MOD files go out in one runner
 * request. Disk images go to RunDisk with the drive, file name, start choice and timeout. Every
 * step reports through a StepLog, which Finish closes.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/machine_io.h"
#include "cmd/kelvo/root.h"
#include "cmd/kelvo/run_steps.h"
#include "cmd/kelvo/wait.h"
#include "internal/api/drive_address.h"
#include "internal/api/endpoints.h"
#include "internal/cbm/keys.h"
#include "internal/platform/file_status.h"
#include "internal/platform/path_rules.h"

namespace kelvo::app {
namespace {

constexpr char kRunLong[] =
    "Run a file on the machine by its kind: a program (PRG) is loaded and started, a\n"
    "cartridge (CRT) started, a SID tune or MOD file played. A disk image (D64, G64, D71,\n"
    "G71, D81) is mounted on drive 8 (or --drive), the machine reset, and once the READY\n"
    "prompt shows, LOAD\"*\",8,1 (or the --file NAME) is typed, then RUN when the load is\n"
    "done (not with --no-run, which also loads a PRG without starting it).\n"
    "\n"
    "A local file is uploaded; a path that names no local file and starts with / is a file\n"
    "on the device, used in place. Each step is reported; a step that fails or does not\n"
    "finish within --timeout is named and the exit status is 1. A flag that does not apply\n"
    "to the file's kind (--song for a program, say) is refused.\n"
    "\n"
    "Examples:\n"
    "  kelvo run game.prg\n"
    "  kelvo run demo.d64 && kelvo machine screen --wait-for \"PRESS FIRE\"\n"
    "  kelvo run /USB0/games/disk1.d81 --drive 9 --file \"INTRO\"\n"
    "  kelvo run tune.sid --song 3";

// kVerbs and kKinds are indexed by this order, so a new kind must be added to both at the same
// position.
enum class Kind { kPRG, kCRT, kSID, kMOD, kDisk };

struct Target {
  std::string path;
  std::string extension;  // lower case, without the dot
  Kind kind = Kind::kPRG;
  // When true the file is uploaded; otherwise the path names a file on the device.
  bool local = true;
};

std::optional<Kind> KindOf(std::string_view extension) {
  if (extension == "prg") return Kind::kPRG;
  if (extension == "crt") return Kind::kCRT;
  if (extension == "sid") return Kind::kSID;
  if (extension == "mod") return Kind::kMOD;
  for (const std::string_view disk : {"d64", "g64", "d71", "g71", "d81"}) {
    if (extension == disk) return Kind::kDisk;
  }
  return std::nullopt;
}

Target ResolveTarget(const std::string& path) {
  Target target;
  target.path = path;
  const std::string name = platform::BaseName(path);
  // The extension comes from the base name after its last dot, so "/USB0/Games/Disk1.D81" gives
  // "d81". A name without a dot gives "", which no kind accepts.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    for (const char c : name.substr(dot + 1)) {
      target.extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  const std::optional<Kind> kind = KindOf(target.extension);
  if (!kind) {
    Out().Error("Unknown file type",
                {fmt::format("{}: kelvo runs .prg, .crt, .sid, .mod, .d64, .g64, .d71, .g71 "
                             "and .d81 files",
                             path)});
  }
  // Out().Error ends the process, so kind holds a value here.
  target.kind = *kind;
  Result<platform::FileInfo> info = platform::FileStatus(path);
  const bool here = info && info->kind != platform::FileKind::kNotFound;
  // An existing local file is always uploaded, a missing path that starts with / is taken as a
  // device path, and a missing relative path is reported as not found. So "/USB0/a.prg", absent
  // from this computer, runs on the device.
  target.local = here || !path.starts_with('/');
  if (target.local && !here) Out().Error("File not found", {path});
  return target;
}

// The one request that runs a file of the runners' kinds.
Result<api::Response> SendRunner(const Target& target, std::int64_t song, bool start) {
  const api::Client& client = Device();
  namespace ep = api::endpoints;
  switch (target.kind) {
    case Kind::kCRT:
      return target.local ? client.RunCRTUpload(target.path)
                          : client.Call(ep::kRunCRT, {}, {target.path});
    case Kind::kSID:
      return target.local ? client.SidPlayUpload(target.path, song)
                          : client.SidPlay(target.path, song);
    case Kind::kMOD:
      return target.local ? client.ModPlayUpload(target.path)
                          : client.Call(ep::kModPlay, {}, {target.path});
    // A PRG goes to the run endpoint or only to the load endpoint, as --no-run decides. Disk
    // images never come to this function, because Run sends them to RunDisk.
    case Kind::kPRG:
    default:
      if (start) {
        return target.local ? client.RunPRGUpload(target.path)
                            : client.Call(ep::kRunPRG, {}, {target.path});
      }
      return target.local ? client.LoadPRGUpload(target.path)
                          : client.Call(ep::kLoadPRG, {}, {target.path});
  }
}

void RunFile(const Target& target, const cli::Context& ctx, StepLog& log) {
  const bool start = !ctx.GetBool("no-run");
  const std::int64_t song = ctx.GetInt("song");
  static constexpr const char* kVerbs[] = {"Ran", "Started", "Playing", "Playing"};
  // Only non-disk kinds come here, so the index stays within the four verbs. A PRG with --no-run
  // says "Loaded" instead.
  const char* verb = kVerbs[static_cast<int>(target.kind)];
  if (target.kind == Kind::kPRG && !start) verb = "Loaded";
  std::string detail = fmt::format("{} {}", verb, platform::BaseName(target.path));
  if (target.kind == Kind::kSID && song > 0) detail += fmt::format(" (song {})", song);
  // A local file names its step "upload and run" or "upload and load"; a device file names it just
  // "run" or "load".
  const std::string step = target.local ? "upload and " + std::string(start ? "run" : "load")
                                        : std::string(start ? "run" : "load");
  log.Check(step, ReplyFailure(SendRunner(target, song, start)));
  log.Done(step, detail);
}

// A flag given for a kind of file it does nothing for is refused: the user meant something
// that would not happen.
void RefuseFlagsOfOtherKinds(const Target& target, const cli::Context& ctx) {
  struct FlagUse {
    const char* name;
    bool applies;
    const char* what;
  };
  const bool disk = target.kind == Kind::kDisk;
  const FlagUse uses[] = {
      {"drive", disk, "--drive is for disk images only"},
      {"file", disk, "--file is for disk images only"},
      {"no-run", disk || target.kind == Kind::kPRG,
       "--no-run is for programs and disk images only"},
      {"song", target.kind == Kind::kSID, "--song is for SID tunes only"},
  };
  static constexpr const char* kKinds[] = {"a program (PRG)", "a cartridge (CRT)", "a SID tune",
                                           "a MOD file", "a disk image"};
  std::vector<std::string> refused;
  for (const FlagUse& use : uses) {
    // Whether the flag was given decides, not its value: --drive 8 on a program is refused even
    // though 8 is the default.
    if (ctx.Changed(use.name) && !use.applies) refused.emplace_back(use.what);
  }
  if (refused.empty()) return;
  refused.insert(refused.begin(),
                 fmt::format("{} is {}", target.path, kKinds[static_cast<int>(target.kind)]));
  Out().Error(
      refused.size() > 2 ? "Flags do not apply to this file" : "Flag does not apply to this file",
      refused);
}

void Run(const cli::Context& ctx) {
  // ExactArgs(1) guarantees that this argument is there.
  const Target target = ResolveTarget(ctx.Args()[0]);
  RefuseFlagsOfOtherKinds(target, ctx);
  // The timeout, drive and file are checked for every kind, so an invalid --timeout fails even for
  // a program that never waits.
  Result<std::chrono::milliseconds> timeout = ParseWaitTime(ctx.GetString("timeout"));
  if (!timeout) Out().Error("Invalid --timeout", {timeout.error()});
  const std::int64_t drive = ctx.GetInt("drive");
  if (drive < 8 || drive > 30) {
    Out().Error("Invalid drive", {fmt::format("--drive {} is no drive number (8 to 30)", drive)});
  }
  const std::string file = ctx.GetString("file");
  // The name is typed between quotation marks in LOAD"NAME",8,1, so a quotation mark inside it
  // would end the name early.
  if (file.find('"') != std::string::npos) {
    Out().Error("Invalid --file", {"a file name to LOAD cannot hold a quotation mark"});
  }
  StepLog log(target.path, target.extension);
  if (target.kind != Kind::kDisk) {
    RunFile(target, ctx, log);
  } else {
    DiskRun run{.path = target.path,
                .local = target.local,
                .image_type = target.extension,
                .drive = drive,
                .file = file,
                .start = !ctx.GetBool("no-run"),
                .timeout = *timeout};
    RunDisk(run, log);
  }
  // This is reached after either branch, so single-request runs and disk runs both end through the
  // same log.
  log.Finish();
}

}  // namespace

void AddRunCommand(cli::Command& root) {
  root.AddCommand({
      .use = "run <file> [--drive N] [--file NAME] [--no-run] [--song N]",
      .summary = "Run a program, cartridge, tune or disk image",
      .long_description = kRunLong,
      .args = cli::ExactArgs(1),
      .arg_completions = {DevicePaths(/*or_local_file=*/true)},
      .flags = {cli::IntFlag("drive", 8, "The drive that mounts a disk image"),
                cli::StringFlag("file", "", "The file to load from a disk image (default: *)"),
                cli::BoolFlag("no-run", false, "Load without starting the program"),
                cli::IntFlag("song", 0, "Song number to play (SID)"),
                cli::StringFlag("timeout", "2m",
                                "How long each wait for the machine lasts (ms, s or m)")},
      .run = Run,
  });
}

}  // namespace kelvo::app
