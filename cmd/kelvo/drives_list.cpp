// `drives list`: the device's drives with their mounted images.

#include "cmd/kelvo/drives_list.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/reply_fields.h"
#include "internal/api/endpoints.h"
#include "internal/output/stream.h"

namespace kelvo::app {
namespace {

// Prints the "Partitions:" heading even when no entry is usable. Entries that are not maps, or
// that lack a numeric id or a non-empty path, are skipped.
void RenderPartitions(const output::List& partitions) {
  output::WriteStdout("\n  Partitions:\n");
  for (const output::Value& element : partitions) {
    const output::Map* partition = element.Get<output::Map>();
    if (partition == nullptr) continue;
    const double* id = FieldAs<double>(*partition, "id");
    const std::string* path = NonEmptyText(*partition, "path");
    if (id != nullptr && path != nullptr) {
      Out().PrintLine(fmt::format("    [{}] {}", *IntegerText(*id), *path));
    }
  }
}

// The marker is "Enabled" only when `enabled` is the boolean true; a string "true" or a number
// counts as disabled. Missing or empty text fields are left out. `image_path` is shown only under
// a non-empty `image_file`; otherwise "No disk mounted" is printed.
void RenderDrive(std::string_view name, const output::Map& drive) {
  const bool* enabled = FieldAs<bool>(drive, "enabled");
  const bool on = enabled != nullptr && *enabled;
  Out().PrintHeader(fmt::format("{}{}", name, on ? " (Enabled ✓)" : " (Disabled ✗)"));

  // The bus number is shown by its integer part, so 8.9 prints as 8. A bus_id given as a string is
  // left out.
  if (const double* bus = FieldAs<double>(drive, "bus_id")) {
    Out().PrintKeyValue("Bus ID", *IntegerText(*bus));
  }
  if (const std::string* type = NonEmptyText(drive, "type")) Out().PrintKeyValue("Type", *type);
  if (const std::string* rom = NonEmptyText(drive, "rom")) Out().PrintKeyValue("ROM", *rom);
  if (const std::string* image = NonEmptyText(drive, "image_file")) {
    Out().PrintKeyValue("Image", *image);
    if (const std::string* path = NonEmptyText(drive, "image_path")) {
      Out().PrintKeyValue("Path", *path);
    }
  } else {
    output::WriteStdout("  No disk mounted\n");
  }
  const output::List* partitions = FieldAs<output::List>(drive, "partitions");
  // An empty or non-list `partitions` value prints nothing at all, not even the heading.
  if (partitions != nullptr && !partitions->empty()) RenderPartitions(*partitions);
  if (const std::string* error = NonEmptyText(drive, "last_error")) {
    Out().PrintBlankLine();
    Out().PrintKeyValue("Last Error", *error);
  }
  Out().PrintBlankLine();
}

// CheckReply ends the process on a failed request or a reply with errors. JSON mode prints the
// reply's data unchanged. Text mode walks `drives` as a list of maps from drive name to drive,
// skipping anything else.
void RunList(const cli::Context&) {
  api::Response reply =
      CheckReply(Device().Call(api::endpoints::kDrivesList), "Failed to list drives");
  if (Out().IsJSON()) {
    Out().PrintData(reply.Data);
    return;
  }
  const output::List* list = FieldAs<output::List>(reply.Data, "drives");
  // A missing, non-list or empty `drives` value reads as "No drives found" rather than as an
  // error.
  if (list == nullptr || list->empty()) {
    Out().Info("No drives found");
    return;
  }
  Out().PrintHeader("C64 Ultimate Drives");
  for (const output::Value& element : *list) {
    const output::Map* entry = element.Get<output::Map>();
    if (entry == nullptr) continue;
    for (const auto& [name, value] : *entry) {
      if (const output::Map* drive = value.Get<output::Map>()) RenderDrive(name, *drive);
    }
  }
}

}  // namespace

void AddDrivesListCommand(cli::Command& drives) {
  drives.AddCommand({
      .use = "list",
      .summary = "List all drives and mounted images",
      .long_description =
          "Returns information on all internal drives including currently mounted images.",
      .run = RunList,
  });
}

}  // namespace kelvo::app
