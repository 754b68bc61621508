// `settings import` and `settings diff`: a settings file against the device. Import sends
// the items whose values differ, in as few batches as the device's limits allow; diff shows
// them and exits 1 when there are any, as diff does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/settings_file.h"
#include "cmd/kelvo/settings_plan.h"
#include "cmd/kelvo/settings_progress.h"
#include "cmd/kelvo/settings_value.h"
#include "internal/platform/file_io.h"

namespace kelvo::app {
namespace {

constexpr char kNotOnDevice[] = "(not on the device)";

// The file's items, or the failure reported with the file's name.
std::vector<FileSetting> ReadSettingsFile(const std::string& path, std::string_view failure) {
  Result<std::string> text = platform::ReadFile(path);
  // The lines after each check dereference `text` and `items`, so `Out().Error` has to end the
  // command here; the tests see status 1 and no request to the device.
  if (!text) Out().Error(failure, {text.error()});
  Result<std::vector<FileSetting>> items = ReadSettingsText(*text);
  if (!items) Out().Error(failure, {fmt::format("{}: {}", path, items.error())});
  // Nothing to compare is no agreement: an empty or cut file must not pass for a backup.
  if (items->empty()) {
    // The empty text, a file of comments only, a table with no items and "{}" in JSON all end
    // here, before any device request.
    Out().Error(failure, {fmt::format("{}: the file holds no settings (a settings file has "
                                      "[\"<category>\"] lines with \"<item>\" = <value> lines "
                                      "below them)",
                                      path)});
  }
  return std::move(*items);
}

// The file is read and checked before the device is touched, so a broken or empty file fails with
// no request at all; then only the categories the file names are fetched, and every file item
// becomes one plan entry.
std::vector<PlanEntry> PlanFromFile(const std::string& path, std::string_view failure) {
  const std::vector<FileSetting> file = ReadSettingsFile(path, failure);
  CategoryProgress progress;
  const DeviceSettings device = ReadDeviceSettings(file, failure, progress);
  return PlanSettings(file, device);
}

// Any state other than kUnknownCategory gets the item wording, so only the two unknown states are
// passed here.
std::string UnknownText(const PlanEntry& entry) {
  return entry.state == PlanState::kUnknownCategory
             ? fmt::format("'{}': the device has no such category", entry.category)
             : fmt::format("{} / '{}': the device has no such item", entry.category, entry.item);
}

// The caller names the keys ("from"/"to"); both values go through ShownValue, so a secret item's
// values come out as the hidden text even in JSON.
Map ChangeRecord(const PlanEntry& entry, std::string_view from, std::string_view to) {
  return Map{{"category", entry.category},
             {"item", entry.item},
             {std::string(from), ShownValue(entry, entry.device_value)},
             {std::string(to), ShownValue(entry, entry.file_value)}};
}

// "1 setting", "2 settings".
std::string SettingCount(std::size_t count) {
  // Only exactly 1 is singular: 0 gives "0 settings".
  return fmt::format("{} setting{}", count, count == 1 ? "" : "s");
}

// Sends the changes; the device applies the valid items of a batch even when it refuses
// others, so every batch goes. The device's refusals.
std::vector<std::string> SendChanges(const std::vector<PlanEntry>& plan, std::string_view failure) {
  // Batches go one after another in BatchBodies order; a refusal does not stop the loop.
  std::vector<std::string> refused;
  for (std::string& body : BatchBodies(plan)) {
    Result<api::Response> reply = Device().ConfigsBatch(std::move(body));
    // Only a request that produced no reply stops here; a reply carrying refusals (the tests'
    // status 400) still counts as a reply, so its Errors are kept and the next batch is sent.
    if (!reply) Out().Error(failure, {reply.error()});
    refused.insert(refused.end(), reply->Errors.begin(), reply->Errors.end());
  }
  return refused;
}

// The current value of `entry`'s item in a read of the device; "" when it is not there.
std::string HeldText(const DeviceSettings& now, const PlanEntry& entry) {
  // Plain `find` works because Compared already replaced the file's names with the device's own
  // spelling.
  const auto category = now.find(entry.category);
  if (category == now.end() || !category->is_object()) return "";
  const auto item = category->find(entry.item);
  if (item == category->end() || !item->is_object()) return "";
  return DisplayText(item->value("current", DeviceSettings()));
}

// The device's client with the password the plan has just set, when the device now wants it:
// a new network password guards the very next request.
std::optional<api::Client> ClientAfter(const std::vector<PlanEntry>& plan) {
  for (const PlanEntry& entry : plan) {
    if (entry.state != PlanState::kDiffers || !entry.secret) continue;
    // One extra list request, made with the old credentials: only a 403 means the old password no
    // longer opens the device; any other outcome keeps the default client.
    Result<api::Response> probe = Device().ConfigsList();
    if (!probe || probe->StatusCode != 403) return std::nullopt;
    api::Client client = Device();
    // The copy carries the checked value that was sent, not the file's raw text.
    client.Password = entry.file_value;
    return client;
  }
  return std::nullopt;
}

// Reads back the categories changed and reports every item the device does not hold as the
// file has it, with the device's refusals: what was sent is not always what it kept (a text
// longer than it stores comes back cut).
void CheckKept(const std::vector<PlanEntry>& plan, std::vector<std::string> refused,
               std::string_view failure) {
  std::vector<FileSetting> sent;
  for (const PlanEntry& entry : plan) {
    // Only the category of these records matters, since ReadDeviceSettings fetches by category
    // name alone; the item is carried along, the other fields are left empty.
    if (entry.state == PlanState::kDiffers) sent.push_back({entry.category, entry.item, "", false, 0});
  }
  // Nothing differed, so no batch went and there is nothing to read back or report.
  if (sent.empty()) return;
  CategoryProgress progress;
  // This has to come before the readback: that read starts with its own list request, which the
  // old password would no longer pass.
  const std::optional<api::Client> guarded = ClientAfter(plan);
  const DeviceSettings now =
      ReadDeviceSettings(sent, failure, progress, guarded ? &*guarded : nullptr);
  // `kept` counts the differing items the readback shows as sent; each other item adds its own
  // line to the refusals.
  std::size_t kept = 0;
  for (const PlanEntry& entry : plan) {
    if (entry.state != PlanState::kDiffers) continue;
    const std::string held = HeldText(now, entry);
    if (std::optional<std::string> not_kept =
            NotKeptText(entry.category, entry.item, entry.file_value, held)) {
      refused.push_back(*not_kept);
    } else {
      ++kept;
    }
  }
  // Device refusals alone are still reported, even when every item reads back as sent.
  if (refused.empty()) return;
  // For example, two items sent and one refused gives kept 1 and "the device took the other 1
  // setting of the file (live, not saved)".
  refused.push_back(kept == 0 ? "the device holds none of the changed settings as the file has them"
                              : fmt::format("the device took the other {} of the file (live, "
                                            "not saved)",
                                            SettingCount(kept)));
  // Failing here ends the import before `--save`, the table and the success line.
  Out().Error(failure, refused);
}

// dry_run is checked first; with no changes and saved set, the text is "Changed 0 settings and
// saved them to flash".
std::string ImportMessage(std::size_t changes, bool dry_run, bool saved) {
  if (dry_run) {
    return changes == 0
               ? "Nothing would change: the device holds every value of the file"
               : fmt::format("Would change {} (dry run: nothing sent)", SettingCount(changes));
  }
  if (changes == 0 && !saved) return "Nothing to change: the device holds every value of the file";
  const std::string what = "Changed " + SettingCount(changes);
  return saved ? what + " and saved them to flash"
               : what +
                     " (live, not saved: run `kelvo settings save` to keep them after "
                     "power-off)";
}

void RunImport(const cli::Context& ctx) {
  constexpr std::string_view kFailure = "Failed to import settings";
  const bool dry_run = ctx.GetBool("dry-run");
  // `--dry-run` overrides `--save`, so a dry run never writes to flash.
  const bool save = ctx.GetBool("save") && !dry_run;
  // ExactArgs(1) makes `Args()[0]` the one argument given.
  const std::vector<PlanEntry> plan = PlanFromFile(ctx.Args()[0], kFailure);
  // A value the device would refuse stops the import before anything is sent.
  std::vector<std::string> invalid;
  // `changed` and `unknown` feed the JSON data; `rows` feeds the text table.
  List changed, unknown;
  std::vector<std::vector<std::string>> rows;
  for (const PlanEntry& entry : plan) {
    if (entry.state == PlanState::kInvalid) {
      invalid.push_back(fmt::format("line {}: {} / {}: {}", entry.line, entry.category, entry.item,
                                    entry.problem));
    } else if (entry.state == PlanState::kDiffers) {
      changed.push_back(ChangeRecord(entry, "from", "to"));
      rows.push_back({entry.category, entry.item, ShownValue(entry, entry.device_value),
                      ShownValue(entry, entry.file_value)});
    } else if (entry.state != PlanState::kSame) {
      unknown.push_back(UnknownText(entry));
    }
  }
  if (!invalid.empty()) {
    for (std::string& text : invalid) {
      if (text.starts_with("line 0: ")) text.erase(0, 8);  // JSON files give no lines
    }
    invalid.emplace_back("nothing was sent");
    Out().Error(kFailure, invalid);
  }
  // SendChanges runs first as the argument, then CheckKept reads back what it sent.
  if (!dry_run) CheckKept(plan, SendChanges(plan, kFailure), kFailure);
  // Saving happens only after the readback has passed, since CheckKept fails the command on any
  // mismatch.
  if (save) CheckReply(Device().ConfigsSave(), kFailure);
  // Output is printed after sending and checking, so a failed import prints nothing to standard
  // output.
  if (!Out().IsJSON()) {
    if (!rows.empty()) Out().PrintTable({"Category", "Item", "Device", "File"}, rows);
    for (const Value& text : unknown) Out().Info("Not sent: " + text.As<std::string>());
  }
  const std::string message = ImportMessage(changed.size(), dry_run, save);
  if (!Out().IsJSON()) return Out().Success(message);
  Out().Success(message, Map{{"changed", std::move(changed)},
                             {"unknown", std::move(unknown)},
                             {"dry_run", dry_run},
                             {"saved", save}});
}

void RunDiff(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  const std::vector<PlanEntry> plan = PlanFromFile(path, "Failed to compare settings");
  List differences;
  std::vector<std::vector<std::string>> rows;
  for (const PlanEntry& entry : plan) {
    if (entry.state == PlanState::kSame) continue;
    // Invalid entries count as differences too, and their device value is known, because the
    // device has the item.
    const bool known = entry.state == PlanState::kDiffers || entry.state == PlanState::kInvalid;
    // The table shows kNotOnDevice for an unknown entry, while the JSON record gets null just
    // below.
    const std::string device = known ? ShownValue(entry, entry.device_value) : kNotOnDevice;
    const std::string file = ShownValue(entry, entry.file_value);
    Map record{
        {"category", entry.category}, {"item", entry.item}, {"device", device}, {"file", file}};
    if (!known) record["device"] = nullptr;
    if (entry.state == PlanState::kInvalid) record.emplace("problem", entry.problem);
    differences.push_back(std::move(record));
    rows.push_back({entry.category, entry.item, device, file});
  }
  // `equal` holds only when every entry is kSame; an empty plan cannot reach here, since
  // ReadSettingsFile refuses it.
  const bool equal = differences.empty();
  if (Out().IsJSON()) {
    Out().PrintData(Map{{"file", path}, {"equal", equal}, {"differences", std::move(differences)}});
  } else if (equal) {
    Out().Success(fmt::format("The device holds every setting of {}", path));
  } else {
    Out().PrintTable({"Category", "Item", "Device", "File"}, rows);
  }
  // The exit request comes after the output, so the differences are printed before the status 1 is
  // returned.
  if (!equal) throw output::ExitRequest{1};
}

}  // namespace

// Registers both subcommands under `settings`; each takes exactly one file argument and completes
// it from local files.
void AddSettingsImportCommands(cli::Command& settings) {
  settings.AddCommand(
      {.use = "import <file> [--dry-run] [--save]",
       .summary = "Apply a settings file (only what differs)",
       .long_description =
           "Apply a file made by `settings export` (TOML or JSON) or written by hand: one\n"
           "[\"Category\"] table per category, one \"Item\" = value line per item. Only the\n"
           "items whose values differ from the device's are sent, each checked first as\n"
           "`settings set` checks it; categories and items the device does not have are\n"
           "reported and left out. Changes are live, not saved, unless --save.\n"
           "\n"
           "Examples:\n"
           "  kelvo settings import c64u.toml --dry-run\n"
           "  kelvo settings import c64u.toml --save",
       .args = cli::ExactArgs(1),
       .arg_completions = {cli::LocalFiles()},
       .flags = {cli::BoolFlag("dry-run", false, "Show what would change; send nothing"),
                 cli::BoolFlag("save", false, "Save the settings to flash afterwards")},
       .run = RunImport});
  settings.AddCommand(
      {.use = "diff <file>",
       .summary = "Show where the device differs from a settings file",
       .long_description =
           "Compare the device's settings with a file made by `settings export` or by hand,\n"
           "as a table of category, item, the device's value and the file's. Exits 0 when\n"
           "they agree and 1 when they differ, as diff does. Passwords show as (hidden).\n"
           "\n"
           "Examples:\n"
           "  kelvo settings diff c64u.toml\n"
           "  kelvo settings diff c64u.toml --json",
       .args = cli::ExactArgs(1),
       .arg_completions = {cli::LocalFiles()},
       .run = RunDiff});
}

}  // namespace kelvo::app
