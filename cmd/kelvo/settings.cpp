// The `settings` group: the device's own settings (kelvo's are `config`). list, get and set
// read and change them live; save, load and reset work on the copy in the device's flash.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "cmd/kelvo/settings_value.h"
#include "internal/platform/terminal.h"
#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

using Ordered = nlohmann::ordered_json;

// The help text that AddSettingsCommands attaches to the settings group.
constexpr char kSettingsLong[] =
    "Read and change the C64 Ultimate's own settings (audio, video, drives, network...).\n"
    "\n"
    "Changes apply at once but are lost at power-off until saved to flash with\n"
    "`kelvo settings save`. kelvo's own configuration file is `kelvo config`.\n"
    "Category and item names match in any case; * and ? match any text.";

// Converts the ordered JSON to the output layer's value, keeping the key order the device sent.
void PrintOrdered(const Ordered& data) { Out().PrintData(ToValue(data)); }

void RunList(const cli::Context& ctx) {
  // With no argument, only the category names are printed. With one, the argument is used as a
  // pattern for categories.
  if (ctx.Args().empty()) {
    api::Response reply = CheckReply(Device().ConfigsList(), "Failed to list settings");
    const Ordered data = SettingsData(reply);
    if (Out().IsJSON()) return PrintOrdered(data);
    Out().PrintHeader("Setting categories");
    // A reply without "categories" yields an empty array, so only the header is printed. Names
    // that are not strings are printed as their JSON text.
    for (const Ordered& name : data.value("categories", Ordered::array())) {
      Out().PrintLine(name.is_string() ? name.get<std::string>() : name.dump());
    }
    return;
  }
  const std::string& pattern = ctx.Args()[0];
  api::Response reply = CheckReply(Device().ConfigsShow(pattern), "Failed to list settings");
  // Secret values are hidden before anything is printed or output as JSON.
  Ordered data = HideSecrets(SettingsData(reply));
  // Nothing left after the lookup means the pattern matched no category, and the error names the
  // pattern.
  if (data.empty()) {
    Out().Error("Failed to list settings",
                {fmt::format("no setting category matches '{}'", pattern)});
  }
  if (Out().IsJSON()) return PrintOrdered(data);
  bool first = true;
  for (const auto& [category, items] : data.items()) {
    // Categories are separated by a blank line, with none before the first.
    if (!first) Out().PrintBlankLine();
    first = false;
    Out().PrintHeader(category);
    // A category whose value is not an object gets only its header.
    if (!items.is_object()) continue;
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [item, value] : items.items()) lines.emplace_back(item, DisplayText(value));
    Out().PrintKeyValues(lines);
  }
}

void PrintDetail(const std::string& category, const std::string& item, const Ordered& detail) {
  Out().PrintHeader(fmt::format("{} / {}", category, item));
  // A missing key reads as JSON null, which DisplayText then renders.
  Out().PrintKeyValue("Current", DisplayText(detail.value("current", Ordered())));
  Out().PrintKeyValue("Default", DisplayText(detail.value("default", Ordered())));
  // Minimum and Maximum are printed together, and only when the detail has a "min".
  if (detail.contains("min")) {
    Out().PrintKeyValue("Minimum", DisplayText(detail["min"]));
    Out().PrintKeyValue("Maximum", DisplayText(detail["max"]));
  }
  if (std::optional<std::string> shown = ShownAs(detail)) Out().PrintKeyValue("Shown as", *shown);
  // "values" comes before "presets", and each is printed only when present.
  for (const auto& [key, label] : {std::pair{"values", "Allowed values"}, {"presets", "Presets"}}) {
    if (detail.contains(key)) Out().PrintKeyValue(label, ChoiceListText(detail[key]));
  }
}

void RunGet(const cli::Context& ctx) {
  // ExactArgs(2) on this command is what allows both arguments to be read without a check.
  const std::string& category = ctx.Args()[0];
  const std::string& item = ctx.Args()[1];
  api::Response reply = CheckReply(Device().ConfigsShow(category, item), "Failed to get setting");
  const Ordered data = HideSecrets(SettingsData(reply));
  // Patterns may match several items. Each one is printed, separated by blank lines, while JSON
  // output gets the whole data.
  const std::vector<FoundItem> found = FoundItems(data);
  if (found.empty()) {
    Out().Error("Failed to get setting", {NotFoundText(category, item)});
  }
  if (Out().IsJSON()) return PrintOrdered(data);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0) Out().PrintBlankLine();
    PrintDetail(found[i].category, found[i].item, found[i].detail);
  }
}

// What the device holds for `target` now: the report says what it kept, not what was sent.
std::string HeldValue(const FoundItem& target, std::string_view sent, std::string_view failure) {
  // The read uses the exact names found earlier, not the user's patterns.
  Result<api::Response> reply = Device().ConfigsShow(target.category, target.item);
  // A new network password guards the very next request: the read goes with it.
  if (reply && reply->StatusCode == 403 && IsSecretItem(target.item)) {
    api::Client client = Device();
    client.Password = std::string(sent);
    reply = client.ConfigsShow(target.category, target.item);
  }
  if (reply && reply->Errors.empty()) {
    // Only an error-free reply is used, and only the item with exactly the target's names is taken
    // from it.
    for (const FoundItem& found : FoundItems(SettingsData(*reply))) {
      if (found.category == target.category && found.item == target.item) {
        return DisplayText(found.detail.value("current", Ordered()));
      }
    }
  }
  // Reached when the read-back failed or did not contain the target item.
  Out().Error(failure, {"the value was sent, but the device did not show it back",
                        fmt::format("`kelvo settings get \"{}\" \"{}\"` shows what it holds",
                                    target.category, target.item)});
}

// In order: look the item up, require exactly one match, check the value against what the device
// reports, send it, read it back, and compare.
void RunSet(const cli::Context& ctx) {
  const std::string& category = ctx.Args()[0];
  const std::string& item = ctx.Args()[1];
  const std::string& value = ctx.Args()[2];
  constexpr std::string_view kFailure = "Failed to set setting";
  // The lookup comes first because CheckedValue needs the device's description of the item.
  api::Response reply = CheckReply(Device().ConfigsShow(category, item), kFailure);
  const std::vector<FoundItem> found = FoundItems(SettingsData(reply));
  if (found.empty()) Out().Error(kFailure, {NotFoundText(category, item)});
  // For example, a category pattern 'drive*' that matches two categories is refused, and the error
  // lists both matches.
  if (found.size() > 1) {
    std::vector<std::string> names;
    for (const FoundItem& f : found) names.push_back(fmt::format("{} / {}", f.category, f.item));
    Out().Error(kFailure, {fmt::format("'{}' / '{}' matches {} settings: {}", category, item,
                                       found.size(), fmt::join(names, ", ")),
                           "name exactly one"});
  }
  const FoundItem& target = found.front();
  // From here on the value sent is CheckedValue's result, not the raw argument.
  Result<std::string> checked = CheckedValue(target, value);
  if (!checked) Out().Error("Invalid value", {checked.error()});
  // The device's own names: a pattern that matched one item must not reach another later.
  CheckReply(Device().ConfigsSet(target.category, target.item, *checked), kFailure);
  const std::string held = HeldValue(target, *checked, kFailure);
  // NotKeptText returns text only when the held value differs from the sent value in a way it
  // reports, and that text becomes the error.
  if (std::optional<std::string> not_kept =
          NotKeptText(target.category, target.item, *checked, held)) {
    Out().Error(kFailure, {*not_kept});
  }
  // Secret items are reported as kHiddenText in both the text and the JSON output.
  const std::string shown = IsSecretItem(target.item) ? std::string(kHiddenText) : held;
  // "saved" is always false, because set changes only the live settings.
  Out().Success(fmt::format("{} / {} set to '{}' (live, not saved: run `kelvo settings save` "
                            "to keep it after power-off)",
                            target.category, target.item, shown),
                output::Map{{"category", target.category},
                            {"item", target.item},
                            {"value", shown},
                            {"saved", false}});
}

void RunSave(const cli::Context&) {
  api::Response reply = CheckReply(Device().ConfigsSave(), "Failed to save settings");
  const Ordered data = SettingsData(reply);
  output::Map out;
  // "written" is copied into the output only when the device reported it.
  if (data.contains("written")) out.emplace("written", ToValue(data["written"]));
  Out().Success("Settings saved to flash", out);
}

void RunLoad(const cli::Context&) {
  CheckReply(Device().ConfigsLoad(), "Failed to load settings");
  Out().Success("Settings loaded from flash");
}

// Whether the user agreed on the terminal to reset every setting.
bool ConfirmedOnTerminal() {
  std::fputs("Reset every setting of the device to its factory default? [y/N] ", stdout);
  // Flushing makes the prompt appear before getline blocks.
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return EqualsIgnoringAsciiCase(answer, "y") || EqualsIgnoringAsciiCase(answer, "yes");
}

void RunReset(const cli::Context& ctx) {
  constexpr std::string_view kFailure = "Failed to reset settings";
  // --yes skips the question entirely.
  if (!ctx.GetBool("yes")) {
    // The question is asked only when standard input is a terminal and the output is not JSON.
    // Otherwise the reset is refused.
    if (!platform::IsTerminal(0) || Out().IsJSON()) {
      Out().Error(kFailure, {"resetting every setting needs confirmation: add --yes"});
    }
    if (!ConfirmedOnTerminal()) {
      // The user's own answer, not a failure: no error styling, but scripts still see 1.
      Out().Info("Nothing was reset");
      // Exit code 1 without an error message, as the comment above says.
      throw output::ExitRequest{1};
    }
  }
  // Reached only with --yes or a confirmed answer.
  CheckReply(Device().ConfigsReset(), kFailure);
  Out().Success(
      "Settings reset to factory defaults (live, not saved: run `kelvo settings save` to keep "
      "them, `kelvo settings load` to go back)");
}

}  // namespace

// Registers the settings group and its subcommands. The ExactArgs and MaximumNArgs counts given
// here are what the Run functions rely on when they index ctx.Args() without checking.
void AddSettingsCommands(cli::Command& root) {
  cli::Command& settings = root.AddCommand({
      .use = "settings",
      .summary = "The device's own settings",
      .long_description = kSettingsLong,
  });
  // list takes zero or one argument, which selects between RunList's two paths.
  settings.AddCommand({.use = "list [category]",
                       .summary = "List setting categories, or one category's values",
                       .long_description = "Without a category: the names of every category.\n"
                                           "With one: each matching category's items and their "
                                           "current values.\n"
                                           "\n"
                                           "Examples:\n"
                                           "  kelvo settings list\n"
                                           "  kelvo settings list \"Drive A Settings\"\n"
                                           "  kelvo settings list 'drive*'",
                       .args = cli::MaximumNArgs(1),
                       .arg_completions = SettingsNameCompletions(1),
                       .run = RunList});
  settings.AddCommand({.use = "get <category> <item>",
                       .summary = "Show a setting with its default and allowed values",
                       .long_description = "Show the current value of a setting with what the "
                                           "device says about it: default, minimum and maximum, "
                                           "how its menu shows the number (\"Shown as\"), the "
                                           "allowed values or presets.\n"
                                           "\n"
                                           "Example:\n"
                                           "  kelvo settings get \"Audio Mixer\" \"Vol Master\"",
                       .args = cli::ExactArgs(2),
                       .arg_completions = SettingsNameCompletions(2),
                       .run = RunGet});
  settings.AddCommand({.use = "set <category> <item> <value>",
                       .summary = "Change a setting (live, not saved)",
                       .long_description = "Change one setting. The value is checked first "
                                           "against what `settings get` shows: a number within "
                                           "its range, or one of its allowed values (any case).\n"
                                           "The change applies at once; `kelvo settings save` "
                                           "keeps it after power-off.\n"
                                           "\n"
                                           "Example:\n"
                                           "  kelvo settings set \"Drive B Settings\" Drive "
                                           "Enabled",
                       .args = cli::ExactArgs(3),
                       .arg_completions = SettingsNameCompletions(3),
                       .run = RunSet});
  settings.AddCommand({.use = "save",
                       .summary = "Save the current settings to flash",
                       .long_description = "Write the current settings to the device's flash, "
                                           "so that they survive power-off.\n"
                                           "\n"
                                           "Example:\n"
                                           "  kelvo settings save",
                       .args = cli::ExactArgs(0),
                       .run = RunSave});
  settings.AddCommand({.use = "load",
                       .summary = "Load the settings saved in flash",
                       .long_description = "Replace the current settings with those saved in "
                                           "flash, undoing unsaved changes.\n"
                                           "\n"
                                           "Example:\n"
                                           "  kelvo settings load",
                       .args = cli::ExactArgs(0),
                       .run = RunLoad});
  // The export and import commands are added between load and reset.
  AddSettingsExportCommand(settings);
  AddSettingsImportCommands(settings);
  // The "yes" flag defaults to false, which is the value RunReset reads through GetBool.
  settings.AddCommand({.use = "reset [--yes]",
                       .summary = "Reset every setting to its factory default",
                       .long_description = "Set every setting to its factory default (live, not "
                                           "saved). Asks first on a terminal; elsewhere --yes "
                                           "is required.\n"
                                           "\n"
                                           "Example:\n"
                                           "  kelvo settings reset --yes",
                       .args = cli::ExactArgs(0),
                       .flags = {cli::BoolFlag("yes", false, "Reset without asking")},
                       .run = RunReset});
}

}  // namespace kelvo::app
