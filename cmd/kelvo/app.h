#pragma once

// The process-wide objects every handler uses: the resolved settings, the device client
// and the formatter. The root's pre-run hook makes them once per command line, before its
// handler runs; they live until the next command line (in a process, there is one).

#include <chrono>
#include <memory>
#include <optional>

#include "internal/api/client.h"
#include "internal/cli/command.h"
#include "internal/config/config.h"
#include "internal/output/formatter.h"

namespace kelvo::app {

// The pre-run hook: loads the settings with the global flags given on the command line
// winning, then makes the client and the formatter. A settings error prints
// "Error loading config: ..." on standard error and ends the process with status 1.
void Prepare(const cli::Context& ctx);
// The pre-run hook of the commands that manage the configuration file: as Prepare, but a
// file that cannot be loaded leaves the defaults and the flags given in place, so that
// those commands can still report it or make a new one.
void PrepareDespiteBrokenConfig(const cli::Context& ctx);

// The links the device client of every later command line uses instead of the network, so
// that commands can run in-process against a scripted device; empty pointers bring the network
// back.
void UseDeviceLinks(std::shared_ptr<const api::HTTPTransport> transport,
                    std::shared_ptr<const api::FTPDialer> dialer);

// A device client for work that must answer at once, shell completion: the configuration
// file and environment without flags, and at most `limit` for the network. None when the
// configuration cannot be loaded.
std::optional<api::Client> QuickDevice(std::chrono::milliseconds limit);

// How long shell completion waits for the device: long enough for a device on the local
// network, short enough not to be noticed at Tab.
inline constexpr std::chrono::milliseconds kCompletionLimit{1500};

// path_completion.cpp: what a path on the device completes to in a shell, the entries of the
// folder the word names that begin with its last part (folders with a "/"), asked of the
// device within kCompletionLimit. With `or_local_file`, a word that does not start with "/"
// is a local file's name and the shell completes it.
cli::ValueCompletion DevicePaths(bool or_local_file = false);

const config::Config& Settings();
// The global flags the command line gave, for handlers that load the settings again.
const config::FlagOverrides& GivenFlags();
const api::Client& Device();
const output::Formatter& Out();

}  // namespace kelvo::app
