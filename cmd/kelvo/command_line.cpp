#include "cmd/kelvo/command_line.h"

#include <memory>

#include <fmt/format.h>

#include "cmd/kelvo/root.h"
#include "internal/cli/execute.h"
#include "internal/output/formatter.h"
#include "internal/output/stream.h"

namespace kelvo::app {

int RunCommandLine(const std::vector<std::string>& args) {
  try {
    std::unique_ptr<cli::Command> root = NewRootCommand();
    Status status = cli::Execute(*root, args);
    if (!status) {
      output::WriteStderr(fmt::format("Error: {}\n", status.error()));
      return 1;
    }
    output::FinishStdout();
  } catch (const output::ExitRequest& exit) {
    // Thrown once a failure is printed, so that destructors on the way out have run.
    return exit.status;
  }
  return 0;
}

}  // namespace kelvo::app
