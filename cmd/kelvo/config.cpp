#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/root.h"
#include "internal/config/config.h"
#include "internal/output/stream.h"
#include "internal/output/value.h"

namespace kelvo::app {
namespace {

void RunConfigInit(const cli::Context&) {
  if (Status created = config::CreateDefaultConfig(); !created) {
    Out().Error("Failed to create config file", {created.error()});
  }
  Out().Success("Configuration file created", output::Map{{"path", config::GetConfigPath()}});
}

// "lab (from --device)", "lab (from KELVO_DEVICE)", "lab (from default_device in <path>)".
std::string DeviceInUse(const config::Config& settings) {
  auto origin = settings.Origins.find("device");
  if (origin == settings.Origins.end()) return settings.Device;
  const bool from_file = origin->second != "--device" && origin->second != "KELVO_DEVICE";
  return fmt::format("{} (from {}{})", settings.Device, from_file ? "default_device in " : "",
                     origin->second);
}

// The settings as loaded now; the JSON switch is no part of them and the password is
// never shown. The device line appears only while a named device is in use.
void RunConfigShow(const cli::Context&) {
  Result<config::Config> loaded = config::Load(GivenFlags());
  if (!loaded) Out().Error("Failed to load config", {loaded.error()});
  const config::Config& settings = *loaded;
  std::string path = config::GetConfigPath();

  if (Settings().JSON) {
    output::Map data{
        {"host", settings.Host}, {"port", settings.Port}, {"verbose", settings.Verbose}};
    if (!path.empty()) data.emplace("config_file", path);
    if (!settings.Device.empty()) {
      data.emplace("device", settings.Device);
      data.emplace("device_from", settings.Origins.at("device"));
    }
    Out().PrintData(data);
    return;
  }
  std::string text = fmt::format(
      "Current Configuration:\n"
      "  Host:        {}\n"
      "  Port:        {}\n"
      "  Verbose:     {}\n",
      settings.Host, settings.Port, settings.Verbose);
  if (!settings.Device.empty()) text += fmt::format("  Device:      {}\n", DeviceInUse(settings));
  if (!path.empty()) text += fmt::format("  Config File: {}\n", path);
  output::WriteStdout(text);
}

}  // namespace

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
}

}  // namespace kelvo::app
