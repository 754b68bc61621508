#include "internal/platform/interrupt.h"

#include <csignal>

#include "internal/util/stop.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace kelvo::platform {

#ifdef _WIN32

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestStop(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      RequestStop(SIGTERM);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

#else

namespace {

void OnStopSignal(int signal_number) { RequestStop(signal_number); }

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR and sees the request
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

#endif

}  // namespace kelvo::platform
