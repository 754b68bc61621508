// `settings export`: every category and item of the device into one TOML file (or JSON),
// readable and diffable, with the device and the date in a header. Secrets stay out unless
// asked for, and a file holding them is readable by its owner only.

#include <chrono>
#include <string>
#include <string_view>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/settings_progress.h"
#include "cmd/kelvo/settings_value.h"
#include "internal/api/endpoints.h"
#include "internal/platform/file_io.h"
#include "internal/platform/terminal.h"

namespace kelvo::app {
namespace {

using Ordered = nlohmann::ordered_json;

struct ExportCount {
  int categories = 0;
  int items = 0;
};

// "<product>, firmware <version>" from the device's info; "" when it gives none (before 3.12).
std::string DeviceLine() {
  Result<api::Response> info = Device().Call(api::endpoints::kInfo);
  if (!info || !info->Errors.empty()) return "";
  const Ordered data = SettingsData(*info);
  return fmt::format("{}, firmware {}", data.value("product", "unknown product"),
                     data.value("firmware_version", "unknown"));
}

// Every category's items and values, a request per category so that the progress line can
// tell how far the device is (it takes about 30 s for all of them).
Ordered ReadEveryCategory(std::string_view failure) {
  const Ordered names =
      SettingsData(CheckReply(Device().ConfigsList(), failure)).value("categories", Ordered());
  Ordered every = Ordered::object();
  if (!names.is_array()) return every;
  CategoryProgress progress;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].is_string()) continue;
    const std::string name = names[i].get<std::string>();
    progress.Step(i + 1, names.size(), name);
    Ordered data = SettingsData(CheckReply(Device().ConfigsShow(name), failure));
    // A name with a wildcard character matches others too: only its own items count.
    every[name] = data.contains(name) ? std::move(data[name]) : Ordered::object();
  }
  return every;
}

// The settings without secrets unless `secrets`; counts what is kept.
Ordered Exported(const Ordered& data, bool secrets, ExportCount& count) {
  Ordered kept = Ordered::object();
  for (const auto& [category, items] : data.items()) {
    if (!items.is_object()) continue;
    Ordered& out = kept[category] = Ordered::object();
    ++count.categories;
    for (const auto& [item, value] : items.items()) {
      if (!secrets && IsSecretItem(item)) continue;
      out[item] = value;
      ++count.items;
    }
  }
  return kept;
}

// TOML: one table per category, one key per item. A JSON string is a valid TOML basic
// string, so names and texts are written as JSON writes them.
std::string TOMLText(const Ordered& settings, const std::string& device) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string text = "# Settings of the C64 Ultimate, exported by kelvo\n";
  if (!device.empty()) text += fmt::format("# Device: {}\n", device);
  text += fmt::format("# Date: {:%Y-%m-%d %H:%M:%S} UTC\n", fmt::gmtime(now));
  for (const auto& [category, items] : settings.items()) {
    text += fmt::format("\n[{}]\n", Ordered(category).dump());
    for (const auto& [item, value] : items.items()) {
      text += fmt::format("{} = {}\n", Ordered(item).dump(), value.dump());
    }
  }
  return text;
}

void RunExport(const cli::Context& ctx) {
  constexpr std::string_view kFailure = "Failed to export settings";
  const bool secrets = ctx.GetBool("include-secrets");
  const std::string file = ctx.Args().empty() ? "" : ctx.Args()[0];
  if (!file.empty() && platform::IsTerminal(1)) {
    Out().Info("Reading every setting from the device (a device takes about 30 s)...");
  }
  ExportCount count;
  const Ordered settings = Exported(ReadEveryCategory(kFailure), secrets, count);
  const std::string text =
      Out().IsJSON() ? settings.dump(2) + "\n" : TOMLText(settings, DeviceLine());
  if (file.empty()) {
    if (Out().IsJSON()) return Out().PrintData(ToValue(settings));
    Out().PrintLine(text.substr(0, text.size() - 1));
    return;
  }
  // Secrets go into a file of the owner's only.
  if (Status written = platform::WriteNewFile(file, text, secrets ? 0600 : 0644); !written) {
    Out().Error(kFailure, {written.error()});
  }
  Out().Success(fmt::format("Exported {} settings of {} categories to {}", count.items,
                            count.categories, file),
                output::Map{{"file", file},
                            {"categories", count.categories},
                            {"items", count.items},
                            {"secrets", secrets}});
}

}  // namespace

void AddSettingsExportCommand(cli::Command& settings) {
  settings.AddCommand(
      {.use = "export [file] [--include-secrets]",
       .summary = "Export every setting to a TOML (or JSON) file",
       .long_description = "Write every category and item of the device into "
                           "one TOML file (JSON with --json), or to standard "
                           "output without a file. Passwords are left out "
                           "unless --include-secrets; a file holding them is "
                           "readable by its owner only. An existing file is "
                           "not replaced.\n"
                           "\n"
                           "Examples:\n"
                           "  kelvo settings export c64u.toml\n"
                           "  kelvo settings export --json > c64u.json",
       .args = cli::MaximumNArgs(1),
       .arg_completions = {cli::LocalFiles()},
       .flags = {cli::BoolFlag("include-secrets", false, "Include passwords in the export")},
       .run = RunExport});
}

}  // namespace kelvo::app
