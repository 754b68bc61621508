// kelvo: controls a Commodore C64 Ultimate over the local network.

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/root.h"
#include "internal/cli/execute.h"
#include "internal/output/formatter.h"
#include "internal/output/stream.h"
#include "internal/platform/console.h"
#include "internal/platform/env.h"
#include "internal/platform/explorer_notice.h"
#include "internal/platform/interrupt.h"

int main(int argc, char** argv) {
  kelvo::platform::ExitIfStartedFromExplorer();
  kelvo::platform::SetUpStandardStreams();
  kelvo::platform::CatchStopSignals();
  try {
    std::unique_ptr<kelvo::cli::Command> root = kelvo::app::NewRootCommand();
    kelvo::Status status =
        kelvo::cli::Execute(*root, kelvo::platform::CommandLineArguments(argc, argv));
    if (!status) {
      kelvo::output::WriteStderr(fmt::format("Error: {}\n", status.error()));
      return 1;
    }
    kelvo::output::FinishStdout();
  } catch (const kelvo::output::ExitRequest& exit) {
    // Thrown once a failure is printed, so that destructors on the way out have run.
    return exit.status;
  }
  return 0;
}
