/*
 * Adds the version command, which prints the build's version, commit and date. With JSON output on
 * it prints them as one data map; otherwise it writes three text lines straight to stdout.
 */
#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/build_stamps.h"
#include "cmd/kelvo/root.h"
#include "internal/output/stream.h"
#include "internal/output/value.h"

namespace kelvo::app {
namespace {

void RunVersion(const cli::Context&) {
  if (Settings().JSON) {
    Out().PrintData(output::Map{
        {"version", build::kVersion}, {"commit", build::kCommit}, {"date", build::kDate}});
    // Returning here keeps JSON mode from also printing the text lines.
    return;
  }
  output::WriteStdout(fmt::format("kelvo version {}\n  commit: {}\n  built:  {}\n", build::kVersion,
                                  build::kCommit, build::kDate));
}

}  // namespace

void AddVersionCommand(cli::Command& root) {
  root.AddCommand({
      .use = "version",
      .summary = "Show version information",
      .long_description =
          "Display the version, build commit, and build date of the kelvo CLI tool.",
      .run = RunVersion,
  });
}

}  // namespace kelvo::app
