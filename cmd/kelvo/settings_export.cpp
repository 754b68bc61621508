// `settings export`: every category and item of the device into one TOML file (or JSON),
// readable and diffable, with the device and the date in a header. Secrets stay out unless
// asked for, and a file holding them is readable by its owner only.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/settings_file.h"
#include "cmd/kelvo/settings_progress.h"
#include "cmd/kelvo/settings_value.h"
#include "internal/api/endpoints.h"
#include "internal/output/stream.h"
#include "internal/platform/file_io.h"
#include "internal/platform/fs_path.h"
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

// What a reply value is, for a refusal that names it.
std::string KindText(const Ordered& value) {
  if (value.is_null()) return "null";
  if (value.is_object()) return "an object";
  if (value.is_array()) return "a list";
  if (value.is_boolean()) return "true or false";
  if (value.is_number_float()) return "a fraction";
  return value.is_string() ? "text" : "a number";
}

// Every category's items and values, a request per category so that the progress line can
// tell how far the device is (it takes about 30 s for all of them). A reply that does not
// hold what was asked for ends the export: a backup missing a category would look whole.
Ordered ReadEveryCategory(std::string_view failure) {
  const Ordered names =
      SettingsData(CheckReply(Device().ConfigsList(), failure)).value("categories", Ordered());
  if (!names.is_array()) {
    Out().Error(failure, {fmt::format("the device's list of categories is {}, not a list",
                                      KindText(names))});
  }
  Ordered every = Ordered::object();
  CategoryProgress progress;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].is_string()) {
      Out().Error(failure, {fmt::format("the device's list of categories holds {} ({}), not a name",
                                        KindText(names[i]), names[i].dump())});
    }
    const std::string name = names[i].get<std::string>();
    progress.Step(i + 1, names.size(), name);
    Ordered data = SettingsData(CheckReply(Device().ConfigsShow(name), failure));
    // A name with a wildcard character matches others too: only its own items count.
    if (!data.contains(name)) {
      Out().Error(failure, {fmt::format("the device's reply for '{}' does not hold that category",
                                        name)});
    }
    if (!data[name].is_object()) {
      Out().Error(failure, {fmt::format("the device gave '{}' as {}, not as its items", name,
                                        KindText(data[name]))});
    }
    every[name] = std::move(data[name]);
  }
  progress.Clear();
  return every;
}

// The settings without secrets unless `secrets`; counts what is kept. A value a settings file
// cannot hold (kelvo's reader takes text and whole numbers) ends the export.
Ordered Exported(const Ordered& data, bool secrets, ExportCount& count, std::string_view failure) {
  Ordered kept = Ordered::object();
  for (const auto& [category, items] : data.items()) {
    Ordered& out = kept[category] = Ordered::object();
    ++count.categories;
    for (const auto& [item, value] : items.items()) {
      if (!secrets && IsSecretItem(item)) continue;
      if (!value.is_string() && !value.is_number_integer()) {
        Out().Error(failure,
                    {fmt::format("the device gave '{}' in '{}' as {}; a settings file holds text "
                                 "or whole numbers",
                                 item, category, KindText(value)),
                     "nothing was written"});
      }
      out[item] = value;
      ++count.items;
    }
  }
  return kept;
}

// The header's text of the device, on one line whatever the device sent.
std::string CommentText(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

// TOML: one table per category, one key per item. A JSON string is a valid TOML basic
// string, so names and texts are written as JSON writes them.
std::string TOMLText(const Ordered& settings, const std::string& device) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string text = "# Settings of the C64 Ultimate, exported by kelvo\n";
  if (!device.empty()) text += fmt::format("# Device: {}\n", CommentText(device));
  text += fmt::format("# Date: {:%Y-%m-%d %H:%M:%S} UTC\n", fmt::gmtime(now));
  for (const auto& [category, items] : settings.items()) {
    text += fmt::format("\n[{}]\n", Ordered(category).dump());
    for (const auto& [item, value] : items.items()) {
      text += fmt::format("{} = {}\n", Ordered(item).dump(), value.dump());
    }
  }
  return text;
}

// Why `text` would not give `settings` back through kelvo's own reader, if it would not: a
// backup is only as good as its import.
std::optional<std::string> ReadBackProblem(std::string_view text, const Ordered& settings) {
  Result<std::vector<FileSetting>> read = ReadSettingsText(text);
  if (!read) return read.error();
  std::size_t at = 0;
  for (const auto& [category, items] : settings.items()) {
    for (const auto& [item, value] : items.items()) {
      const std::string expected = value.is_string() ? value.get<std::string>() : value.dump();
      if (at >= read->size() || (*read)[at].category != category || (*read)[at].item != item ||
          (*read)[at].value != expected) {
        return fmt::format("'{}' in '{}' reads back otherwise", item, category);
      }
      ++at;
    }
  }
  if (at != read->size()) return "the file reads back with more items than the device gave";
  if (at == 0) return "the device gave no settings to export";
  return std::nullopt;
}

// Writes the export to a new file and reads it back as the check that the disk holds it.
Status WriteExport(const std::string& file, std::string_view text, bool secrets) {
  // Secrets go into a file of the owner's only.
  if (Status written = platform::WriteNewFile(file, text, secrets ? 0600 : 0644); !written) {
    return written;
  }
  Result<std::string> back = platform::ReadFile(file);
  if (back && *back == text) return {};
  std::error_code ignored;
  std::filesystem::remove(platform::ToFsPath(file), ignored);
  return Fail(back ? fmt::format("{} read back otherwise than it was written; removed it", file)
                   : back.error());
}

void RunExport(const cli::Context& ctx) {
  constexpr std::string_view kFailure = "Failed to export settings";
  const bool secrets = ctx.GetBool("include-secrets");
  const std::string file = ctx.Args().empty() ? "-" : ctx.Args()[0];
  const bool to_stdout = file == "-";
  if (!to_stdout && platform::IsTerminal(1)) {
    Out().Info("Reading every setting from the device (a device takes about 30 s)...");
  }
  ExportCount count;
  const Ordered settings = Exported(ReadEveryCategory(kFailure), secrets, count, kFailure);
  const std::string text =
      Out().IsJSON() ? settings.dump(2) + "\n" : TOMLText(settings, DeviceLine());
  if (std::optional<std::string> problem = ReadBackProblem(text, settings)) {
    Out().Error(kFailure, {*problem, "nothing was written"});
  }
  // Standard output gets the bytes a file gets: the file is kelvo's own text, not the device's.
  if (to_stdout) return output::WriteStdout(text);
  if (Status written = WriteExport(file, text, secrets); !written) {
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
                           "output without a file or with -. Passwords are left out "
                           "unless --include-secrets; a file holding them is "
                           "readable by its owner only. An existing file is "
                           "not replaced.\n"
                           "\n"
                           "Examples:\n"
                           "  kelvo settings export c64u.toml\n"
                           "  kelvo settings export - > c64u.toml\n"
                           "  kelvo settings export --json > c64u.json",
       .args = cli::MaximumNArgs(1),
       .arg_completions = {cli::LocalFiles()},
       .flags = {cli::BoolFlag("include-secrets", false, "Include passwords in the export")},
       .run = RunExport});
}

}  // namespace kelvo::app
