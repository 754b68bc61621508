/*
 * Runs the config subcommands: init writes a default file, show prints the settings loaded from
 * flags, environment and file, and set, unset and use edit one key or one device table of the
 * file. Each handler reports through Out(), whose Error does not return, so a failed step ends the
 * run before any later step uses its result. Loaded settings carry an Origins map that names where
 * each value came from, and show turns it into "from ..." notes. AddConfigCommands wires the
 * handlers under a pre-run hook that lets a broken file still be shown or recreated.
 */
#include <iostream>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/root.h"
#include "internal/config/config.h"
#include "internal/config/settings_edit.h"
#include "internal/output/stream.h"
#include "internal/output/value.h"
#include "internal/platform/console.h"
#include "internal/platform/terminal.h"

namespace kelvo::app {
namespace {

// Error ends the run, so Success is printed only once the file exists; the path reported is
// whatever GetConfigPath gives.
void RunConfigInit(const cli::Context&) {
  if (Status created = config::CreateDefaultConfig(); !created) {
    Out().Error("Failed to create config file", {created.error()});
  }
  Out().Success("Configuration file created", output::Map{{"path", config::GetConfigPath()}});
}

// "lab (from --device)", "lab (from KELVO_DEVICE)", "lab (from default_device in <path>)".
std::string DeviceInUse(const config::Config& settings) {
  // Origins holds "--device", "KELVO_DEVICE" or, for a name read from the file, the file path, so
  // any origin other than those two gets the "default_device in" prefix. With no origin entry only
  // the bare name is returned.
  auto origin = settings.Origins.find("device");
  if (origin == settings.Origins.end()) return settings.Device;
  const bool from_file = origin->second != "--device" && origin->second != "KELVO_DEVICE";
  return fmt::format("{} (from {}{})", settings.Device, from_file ? "default_device in " : "",
                     origin->second);
}

// Whether a password goes to the device and where it came from; never the password.
std::string PasswordState(const config::Config& settings) {
  // Assumes Origins has a "password" entry whenever Password is non-empty, since at() is used
  // here.
  if (!settings.Password.empty()) {
    return fmt::format("set (from {})", settings.Origins.at("password"));
  }
  // A withheld password was found but is not sent; only its origin and the host it belongs to are
  // printed.
  if (const auto& withheld = settings.WithheldPassword) {
    return fmt::format("not sent (the one from {} is for {})", withheld->Origin,
                       withheld->Host);
  }
  return "not set";
}

// password_set is a bool, so JSON tells only whether a password exists. Optional keys are added
// only when they apply: config_file when a path is known, device and device_from while a device is
// named, password_withheld as a nested object.
void ShowSettingsJSON(const config::Config& settings, const std::string& path) {
  output::Map data{{"host", settings.Host},
                   {"port", settings.Port},
                   {"verbose", settings.Verbose},
                   {"password_set", !settings.Password.empty()}};
  if (!path.empty()) data.emplace("config_file", path);
  if (!settings.Device.empty()) {
    data.emplace("device", settings.Device);
    data.emplace("device_from", settings.Origins.at("device"));
  }
  if (!settings.Password.empty()) data.emplace("password_from", settings.Origins.at("password"));
  if (const auto& withheld = settings.WithheldPassword) {
    data.emplace("password_withheld",
                 output::Map{{"from", withheld->Origin},
                             {"for", withheld->Host}});
  }
  Out().PrintData(data);
}

// The Device and Config File lines follow the fixed block only when they have a value, so with no
// named device the output is just the plain settings.
void ShowSettingsText(const config::Config& settings, const std::string& path) {
  std::string text = fmt::format(
      "Current Configuration:\n"
      "  Host:        {}\n"
      "  Port:        {}\n"
      "  Verbose:     {}\n"
      "  Password:    {}\n",
      settings.Host, settings.Port, settings.Verbose, PasswordState(settings));
  if (!settings.Device.empty()) text += fmt::format("  Device:      {}\n", DeviceInUse(settings));
  if (!path.empty()) text += fmt::format("  Config File: {}\n", path);
  output::WriteStdout(text);
}

// The settings as loaded now; the JSON switch is no part of them and the password is
// never shown. The device line appears only while a named device is in use. A file that
// cannot be loaded is reported after what the other layers give.
void RunConfigShow(const cli::Context&) {
  // The config path is looked up even when loading fails, so the text output can still name the
  // file.
  Result<config::Config> loaded = config::Load(GivenFlags());
  const std::string path = config::GetConfigPath();
  if (!loaded) {
    // When the full load fails, loading without the file is tried, so the other layers can still
    // be shown.
    Result<config::Config> rest = config::LoadWithoutFile(GivenFlags());
    // In JSON, or when even that second load fails, only the original error is reported; Error
    // ends the run, so *rest below is used only when it loaded.
    if (Out().IsJSON() || !rest) Out().Error("Failed to load config", {loaded.error()});
    ShowSettingsText(*rest, path);
    // This second Error also ends the run, so a failed load never reaches the display below.
    Out().Error("Failed to load config",
                {loaded.error(), "the settings above leave that file out until it loads"});
  }
  if (Settings().JSON) {
    ShowSettingsJSON(*loaded, path);
    return;
  }
  ShowSettingsText(*loaded, path);
}

// A password from the terminal, typed without echo, or the first line of standard input.
Result<std::string> ReadPassword(const std::string& key) {
  std::string line;
  // When descriptor 0 is a terminal, a person types the password; the prompt goes to stderr so
  // that stdout stays free for the command's output.
  if (platform::IsTerminal(0)) {
    output::WriteStderr(fmt::format("Password for {}: ", key));
    const bool hidden = platform::SetTerminalEcho(0, false);
    const bool typed = static_cast<bool>(std::getline(std::cin, line));
    // Echo is turned back on only if turning it off worked, and this happens before the failure
    // return, so the terminal is not left silent.
    if (hidden) platform::SetTerminalEcho(0, true);
    // Stands in for the newline the user typed, which was not echoed.
    output::WriteStderr("\n");
    if (!typed) return Fail("no password was typed");
  } else if (!std::getline(platform::BinaryStandardInput(), line)) {
    return Fail("no password on standard input");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty password is refused; removing one has its own command, which the message names.
  if (line.empty()) {
    return Fail(fmt::format("the password is empty; to remove one: kelvo config unset {}", key));
  }
  return line;
}

output::Value ValueOf(const config::FileValue& value) {
  // std::visit calls the generic lambda with whichever alternative FileValue holds, so each
  // alternative must convert to output::Value.
  return std::visit([](const auto& v) { return output::Value(v); }, value);
}

void RunConfigSet(const cli::Context& ctx) {
  constexpr std::string_view kFailure = "Failed to set config";
  // Args()[0] exists because RangeArgs(1, 2) lets only one or two arguments through.
  Result<config::KeyPath> key = config::ParseSettingKey(ctx.Args()[0]);
  if (!key) Out().Error(kFailure, {key.error()});
  // A password value is read from the terminal or stdin, never from the arguments, and is left out
  // of the reported data.
  const bool secret = key->key == "password";
  std::string text;
  if (secret) {
    if (ctx.Args().size() > 1) {
      Out().Error(kFailure,
                  {"a password is never taken from the command line, where other users and "
                   "the shell's history can see it",
                   fmt::format("run kelvo config set {} and type it when asked, or give it on "
                               "standard input",
                               key->Name())});
    }
    Result<std::string> typed = ReadPassword(key->Name());
    if (!typed) Out().Error(kFailure, {typed.error()});
    text = std::move(*typed);
  } else {
    if (ctx.Args().size() < 2) {
      Out().Error(kFailure, {fmt::format("give the value: kelvo config set {} VALUE", key->Name())});
    }
    text = ctx.Args()[1];
  }
  // The text is checked and converted as the file reader would do it, e.g. "0x845" for a port
  // becomes 2117; the parsed value, not the text, is written and echoed.
  Result<config::FileValue> value = config::ParseSettingValue(*key, text);
  if (!value) Out().Error(kFailure, {value.error()});
  // SetSetting writes the file and returns its path; a change that would leave the file unloadable
  // is refused and the file stays as it was.
  Result<std::string> path = config::SetSetting(*key, *value);
  if (!path) Out().Error(kFailure, {path.error()});
  output::Map data{{"key", key->Name()}, {"path", *path}};
  // The value is echoed only for keys that are not secret.
  if (!secret) data.emplace("value", ValueOf(*value));
  Out().Success(fmt::format("Set {}", key->Name()), std::move(data));
}

void RunConfigUnset(const cli::Context& ctx) {
  constexpr std::string_view kFailure = "Failed to unset config";
  // whole_device lets the key be devices.NAME with an empty key part, meaning the whole table; set
  // does not pass it, so set needs a full key.
  Result<config::KeyPath> key = config::ParseSettingKey(ctx.Args()[0], /*whole_device=*/true);
  if (!key) Out().Error(kFailure, {key.error()});
  Result<std::string> path = config::UnsetSetting(*key);
  if (!path) Out().Error(kFailure, {path.error()});
  // An empty key part means a whole device table was removed, so the message names the device.
  Out().Success(key->key.empty() ? fmt::format("Removed device {}", key->device)
                                 : fmt::format("Removed {}", key->Name()),
                output::Map{{"key", key->Name()}, {"path", *path}});
}

void RunConfigUse(const cli::Context& ctx) {
  const std::string& name = ctx.Args()[0];
  // UseDevice writes default_device and fails when the file has no table for that name, leaving
  // the file untouched.
  Result<std::string> path = config::UseDevice(name);
  if (!path) Out().Error("Failed to set the default device", {path.error()});
  Out().Success(fmt::format("Default device is now {}", name),
                output::Map{{"device", name}, {"path", *path}});
}

constexpr char kSetLong[] =
    "Set KEY in the configuration file to VALUE, keeping every other line of the file,\n"
    "comments included. Without a file, the default one is created first, as by config init.\n"
    "\n"
    "KEY is a top-level key (host, port, ftp_port, verbose, json, password, default_device)\n"
    "or a key of a named device (devices.NAME.host, devices.NAME.port,\n"
    "devices.NAME.ftp_port, devices.NAME.password), which adds the [devices.NAME] table\n"
    "when the file has none. The value is checked as it is when the file is read.\n"
    "\n"
    "A password is never taken from the command line: leave VALUE out and type it when\n"
    "asked, or give it on standard input.\n"
    "\n"
    "Examples:\n"
    "  kelvo config set devices.desk.host 192.168.1.64\n"
    "  kelvo config set devices.desk.password        # asks for it\n"
    "  kelvo config set port 8080";

constexpr char kUnsetLong[] =
    "Remove KEY from the configuration file (its line, with a comment after it), keeping\n"
    "every other line. devices.NAME removes the whole [devices.NAME] table.\n"
    "\n"
    "Examples:\n"
    "  kelvo config unset devices.desk.port\n"
    "  kelvo config unset devices.attic";

constexpr char kUseLong[] =
    "Make the named device the default: sets default_device in the configuration file.\n"
    "The file must have a [devices.NAME] table for it.\n"
    "\n"
    "Example:\n"
    "  kelvo config use desk";

cli::ValueCompletion DeviceNameCompletion() {
  // The names are read from the file when completion runs, not when the tree is built; a file that
  // cannot be read offers no names instead of failing the completion.
  return cli::LookedUp([] {
    Result<std::vector<std::string>> names = config::DeviceNames();
    return names ? *names : std::vector<std::string>{};
  });
}

}  // namespace

// Each subcommand's args validator runs before its handler, which is why the handlers index Args()
// without checking its size.
void AddConfigCommands(cli::Command& root) {
  cli::Command& config = root.AddCommand({
      .use = "config",
      .summary = "Manage kelvo configuration",
      .long_description = "View and manage the kelvo CLI configuration file.",
  });
  // A broken file must not stop the commands that show it or make a new one.
  config.SetPersistentPreRun(PrepareDespiteBrokenConfig);
  config.AddCommand({
      .use = "init",
      .summary = "Create default configuration file",
      .long_description = "Create a default configuration file at ~/.config/kelvo/config.toml",
      .run = RunConfigInit,
  });
  config.AddCommand({
      .use = "show",
      .summary = "Show current configuration",
      .long_description = "Display the current configuration settings being used.",
      .run = RunConfigShow,
  });
  // The value is optional because a password is never given on the command line; the handler
  // demands it for every other key.
  config.AddCommand({
      .use = "set <key> [value]",
      .summary = "Set a key of the configuration file",
      .long_description = kSetLong,
      .args = cli::RangeArgs(1, 2),
      .run = RunConfigSet,
  });
  config.AddCommand({
      .use = "unset <key>",
      .summary = "Remove a key from the configuration file",
      .long_description = kUnsetLong,
      .args = cli::ExactArgs(1),
      .run = RunConfigUnset,
  });
  config.AddCommand({
      .use = "use <name>",
      .summary = "Make a named device the default",
      .long_description = kUseLong,
      .args = cli::ExactArgs(1),
      .arg_completions = {DeviceNameCompletion()},
      .run = RunConfigUse,
  });
}

}  // namespace kelvo::app
