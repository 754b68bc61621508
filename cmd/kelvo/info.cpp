// `about` and `info`: what the device says about itself.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/endpoints.h"
#include "internal/output/stream.h"

namespace kelvo::app {
namespace {

// The reply's text under `key`; a missing key or any other kind of value counts as "".
std::string TextOf(const output::Map& data, std::string_view key) {
  auto found = data.find(std::string(key));
  if (found == data.end()) return "";
  // A value of another kind, such as the number 1.5, yields "", which RunAbout treats the same as
  // a missing version.
  const std::string* text = found->second.Get<std::string>();
  return text != nullptr ? *text : "";
}

void RunAbout(const cli::Context&) {
  // This text is what shows when the request itself fails; errors reported by the device show as
  // "API returned errors" instead, as the tests expect.
  api::Response reply =
      CheckReply(Device().Call(api::endpoints::kVersion), "Failed to get API version");
  // JSON mode prints the data unchanged, so keys the text mode ignores, and versions that are not
  // text, still appear.
  if (Out().IsJSON()) {
    Out().PrintData(reply.Data);
    return;
  }
  const std::string version = TextOf(reply.Data, "version");
  // An empty version string falls back here too: {"version": ""} prints a "version: " line rather
  // than a blank version sentence.
  if (version.empty()) {
    // Without a version text, show whatever the device did send.
    Out().PrintData(reply.Data);
    return;
  }
  Out().PrintLine(fmt::format("C64 Ultimate API version: {}", version));
}

struct InfoLine {
  std::string_view label;
  std::string_view key;
};

// Sets the order of the text lines; any reply key not listed here appears only in JSON output.
constexpr InfoLine kInfoLines[] = {
    {"Product", "product"},           {"Firmware Version", "firmware_version"},
    {"FPGA Version", "fpga_version"}, {"Core Version", "core_version"},
    {"Hostname", "hostname"},         {"Unique ID", "unique_id"},
};

void RunInfo(const cli::Context&) {
  api::Response reply =
      CheckReply(Device().Call(api::endpoints::kInfo), "Failed to get device info");
  if (Out().IsJSON()) {
    Out().PrintData(reply.Data);
    return;
  }
  Out().PrintHeader("C64 Ultimate Device Information");
  for (const InfoLine& line : kInfoLines) {
    const std::string value = TextOf(reply.Data, line.key);
    // Missing, non-text and empty values are skipped, so a reply without any of these keys prints
    // the header alone.
    if (!value.empty()) Out().PrintKeyValue(line.label, value);
  }
}

}  // namespace

void AddInfoCommands(cli::Command& root) {
  root.AddCommand({
      .use = "about",
      .summary = "Get C64 Ultimate API version",
      .long_description =
          "Query the C64 Ultimate to retrieve its REST API version (calls /v1/version).",
      .run = RunAbout,
  });
  root.AddCommand({
      .use = "info",
      .summary = "Get C64 Ultimate device information",
      .long_description = "Query the C64 Ultimate to retrieve device information including "
                          "product name, firmware versions, and hostname (calls /v1/info).",
      .run = RunInfo,
  });
}

}  // namespace kelvo::app
