#pragma once

// Ctrl-C and termination requests. Instead of killing the process at once (which would leave
// a temporary file behind and a cut file on the device under its final name), they only
// record a stop request (internal/util/stop.h); the network waits notice it, undo what they
// started and let the process end with 130 (Ctrl-C) or 143 (SIGTERM).

namespace kelvo::platform {

// Called once at the start of main. POSIX: SIGINT and SIGTERM, installed without SA_RESTART
// so that a blocking read of standard input returns. Windows: a console control handler;
// Ctrl-C and Ctrl-Break count as SIGINT, closing the console as SIGTERM.
void CatchStopSignals();

}  // namespace kelvo::platform
