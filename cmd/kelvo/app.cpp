/*
 * Keeps the objects that app.h's accessors hand out for one command line. Prepare or
 * PrepareDespiteBrokenConfig resolve the settings from the flags the user changed, then
 * MakeProcess builds the device client and formatter and stores them, with those flags, in one
 * function-local static. Settings, GivenFlags, Device and Out read that static through Prepared,
 * which throws if no hook has run. UseDeviceLinks fills a second static whose transport and dialer
 * MakeProcess and QuickDevice copy into each client they build. QuickDevice takes neither flags
 * nor the stored state.
 */
#include "cmd/kelvo/app.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "cmd/kelvo/hints.h"
#include "internal/output/progress.h"
#include "internal/output/stream.h"
#include "internal/platform/env.h"

namespace kelvo::app {
namespace {

// Built whole by MakeProcess and replaced whole by the next one, so its four parts always come
// from the same settings.
struct Process {
  config::FlagOverrides given;
  config::Config settings;
  api::Client device;
  output::Formatter out;
};

// A function-local static is made on its first call, so its set-up does not depend on the order
// other statics are initialised in.
std::optional<Process>& State() {
  static std::optional<Process> state;
  return state;
}

// Both pointers start empty and change only through UseDeviceLinks.
struct Links {
  std::shared_ptr<const api::HTTPTransport> transport;
  std::shared_ptr<const api::FTPDialer> dialer;
};

Links& DeviceLinks() {
  static Links links;
  return links;
}

// A handler registered without a pre-run hook fails with logic_error at its first accessor call.
const Process& Prepared() {
  if (!State()) throw std::logic_error("a handler ran before the pre-run hook");
  return *State();
}

// Only flags the user actually changed become overrides, so a flag's default never hides a value
// from the file or the environment. For example, without --port, given.Port stays empty and the
// loaded settings decide the port.
config::FlagOverrides GivenOn(const cli::Context& ctx) {
  config::FlagOverrides given;
  if (ctx.Changed("host")) given.Host = ctx.GetString("host");
  if (ctx.Changed("port")) given.Port = ctx.GetInt("port");
  if (ctx.Changed("verbose")) given.Verbose = ctx.GetBool("verbose");
  if (ctx.Changed("json")) given.JSON = ctx.GetBool("json");
  if (ctx.Changed("device")) given.Device = ctx.GetString("device");
  return given;
}

// Warnings are printed before anything else is built, so they appear even when the command later
// fails.
void MakeProcess(const cli::Context& ctx, config::FlagOverrides given, config::Config settings) {
  for (const std::string& warning : settings.Warnings) {
    output::WriteStderr(fmt::format("Warning: {}\n", warning));
  }
  api::ClientOptions options;
  options.Host = settings.Host;
  options.Port = settings.Port;
  options.FTPPort = settings.FTPPort;
  options.Password = settings.Password;
  options.Verbose = settings.Verbose;
  // The tests of a silent or stalled device shorten the network limit, so that they take a
  // second rather than half a minute; nothing else sets it.
  if (std::optional<std::string> limit = platform::LookupEnv("KELVO_NET_TIMEOUT_MS")) {
    // The variable counts only when all of it is a positive decimal number. For example, "1000"
    // gives one second, while "", "15x", "0" and "-5" leave the client's own timeout in place.
    char* end = nullptr;
    const long ms = std::strtol(limit->c_str(), &end, 10);
    if (end != limit->c_str() && *end == '\0' && ms > 0)
      options.Timeout = std::chrono::milliseconds(ms);
  }
  api::Client device = api::NewClient(options);
  // The links are copied after NewClient, so they take the place of whatever it set; empty
  // pointers are copied as well.
  device.Transport = DeviceLinks().transport;
  device.Dialer = DeviceLinks().dialer;
  // The progress line is for a person watching a terminal; JSON output is for programs, and
  // the trace of --verbose writes to the same line's stream at any moment.
  if (!settings.JSON && !settings.Verbose && !ctx.GetBool("quiet")) {
    device.Observer = output::StandardErrorProgress();
  }
  output::Formatter out(settings.JSON ? output::OutputMode::kJSON : output::OutputMode::kText,
                        ctx.GetBool("no-color"));
  out.SetHints(HintsFor);
  // emplace destroys any Process from an earlier command line first, so references taken from the
  // accessors before this call no longer refer to live objects.
  State().emplace(Process{std::move(given), std::move(settings), std::move(device), out});
}

}  // namespace

// When the settings fail to load, no Process is made and the ExitRequest ends the command before
// any handler can reach the accessors.
void Prepare(const cli::Context& ctx) {
  config::FlagOverrides given = GivenOn(ctx);
  Result<config::Config> loaded = config::Load(given);
  if (!loaded) {
    output::WriteStderr(fmt::format("Error loading config: {}\n", loaded.error()));
    throw output::ExitRequest{1};
  }
  MakeProcess(ctx, std::move(given), std::move(*loaded));
}

// Only Host, Port, Verbose and JSON are applied on top of the defaults; a --device flag stays in
// `given` alone.
void PrepareDespiteBrokenConfig(const cli::Context& ctx) {
  config::FlagOverrides given = GivenOn(ctx);
  Result<config::Config> loaded = config::Load(given);
  config::Config settings;
  if (loaded) {
    settings = std::move(*loaded);
  } else {
    // The defaults with the flags given; the handler reports the file's error itself.
    if (given.Host) settings.Host = *given.Host;
    if (given.Port) settings.Port = *given.Port;
    if (given.Verbose) settings.Verbose = *given.Verbose;
    if (given.JSON) settings.JSON = *given.JSON;
  }
  MakeProcess(ctx, std::move(given), std::move(settings));
}

void UseDeviceLinks(std::shared_ptr<const api::HTTPTransport> transport,
                    std::shared_ptr<const api::FTPDialer> dialer) {
  // Only clients built later pick these up; a Process already made keeps the links it copied.
  DeviceLinks() = Links{std::move(transport), std::move(dialer)};
}

// Unlike MakeProcess, no warnings are printed, Verbose and the environment's timeout are not
// applied, and no progress observer is attached.
std::optional<api::Client> QuickDevice(std::chrono::milliseconds limit) {
  Result<config::Config> loaded = config::Load(config::FlagOverrides{});
  if (!loaded) return std::nullopt;
  api::ClientOptions options;
  options.Host = loaded->Host;
  options.Port = loaded->Port;
  options.FTPPort = loaded->FTPPort;
  options.Password = loaded->Password;
  options.Timeout = limit;
  api::Client device = api::NewClient(options);
  device.Transport = DeviceLinks().transport;
  device.Dialer = DeviceLinks().dialer;
  return device;
}

// Each accessor goes through Prepared, so each throws if called before a pre-run hook.
const config::Config& Settings() { return Prepared().settings; }

const config::FlagOverrides& GivenFlags() { return Prepared().given; }

const api::Client& Device() { return Prepared().device; }

const output::Formatter& Out() { return Prepared().out; }

}  // namespace kelvo::app
