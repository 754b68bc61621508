// `drives list`: the device's drives with their mounted images.

#include "cmd/kelvo/drives_list.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "internal/api/endpoints.h"
#include "internal/output/stream.h"

namespace kelvo::app {
namespace {

const output::Value* Field(const output::Map& object, std::string_view key) {
  auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &found->second;
}

// The text under `key`; a missing key, another kind of value or "" all count as absent.
const std::string* NonEmptyText(const output::Map& object, std::string_view key) {
  const output::Value* value = Field(object, key);
  const std::string* text = value != nullptr ? value->Get<std::string>() : nullptr;
  return text != nullptr && !text->empty() ? text : nullptr;
}

const double* Number(const output::Map& object, std::string_view key) {
  const output::Value* value = Field(object, key);
  return value != nullptr ? value->Get<double>() : nullptr;
}

// The integer part of a reply number (every number arrives as a double), in decimal.
std::string IntegerPart(double number) {
  const double whole = std::trunc(number);
  if (std::fabs(whole) < 9.0e18) return fmt::format("{}", static_cast<std::int64_t>(whole));
  return fmt::format("{:.0f}", whole);
}

void RenderPartitions(const output::List& partitions) {
  output::WriteStdout("\n  Partitions:\n");
  for (const output::Value& element : partitions) {
    const output::Map* partition = element.Get<output::Map>();
    if (partition == nullptr) continue;
    const double* id = Number(*partition, "id");
    const std::string* path = NonEmptyText(*partition, "path");
    if (id != nullptr && path != nullptr) {
      Out().PrintLine(fmt::format("    [{}] {}", IntegerPart(*id), *path));
    }
  }
}

void RenderDrive(std::string_view name, const output::Map& drive) {
  const output::Value* enabled = Field(drive, "enabled");
  const bool on = enabled != nullptr && enabled->Get<bool>() != nullptr && enabled->As<bool>();
  Out().PrintHeader(fmt::format("{}{}", name, on ? " (Enabled ✓)" : " (Disabled ✗)"));
  output::WriteStdout("\n");

  if (const double* bus = Number(drive, "bus_id")) Out().PrintKeyValue("Bus ID", IntegerPart(*bus));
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
  const output::Value* partitions = Field(drive, "partitions");
  if (partitions != nullptr) {
    const output::List* list = partitions->Get<output::List>();
    if (list != nullptr && !list->empty()) RenderPartitions(*list);
  }
  if (const std::string* error = NonEmptyText(drive, "last_error")) {
    output::WriteStdout("\n");
    Out().PrintKeyValue("Last Error", *error);
  }
  output::WriteStdout("\n");
}

void RunList(const cli::Context&) {
  api::Response reply =
      CheckReply(Device().Call(api::endpoints::kDrivesList), "Failed to list drives");
  if (Out().Mode() == output::OutputMode::kJSON) {
    Out().PrintData(reply.Data);
    return;
  }
  const output::Value* drives = Field(reply.Data, "drives");
  const output::List* list = drives != nullptr ? drives->Get<output::List>() : nullptr;
  if (list == nullptr || list->empty()) {
    Out().Info("No drives found");
    return;
  }
  Out().PrintHeader("C64 Ultimate Drives");
  output::WriteStdout("\n");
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
