// kelvo: controls a Commodore C64 Ultimate over the local network.

#include "cmd/kelvo/command_line.h"
#include "internal/platform/console.h"
#include "internal/platform/env.h"
#include "internal/platform/explorer_notice.h"
#include "internal/platform/interrupt.h"

int main(int argc, char** argv) {
  kelvo::platform::ExitIfStartedFromExplorer();
  kelvo::platform::SetUpStandardStreams();
  kelvo::platform::CatchStopSignals();
  return kelvo::app::RunCommandLine(kelvo::platform::CommandLineArguments(argc, argv));
}
