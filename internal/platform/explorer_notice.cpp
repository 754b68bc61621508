#include "internal/platform/explorer_notice.h"

namespace kelvo::platform {

bool StartedFromExplorer(unsigned long console_process_count) {
  return console_process_count == 1;
}

}  // namespace kelvo::platform

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace kelvo::platform {

void ExitIfStartedFromExplorer() {
  DWORD processes[2];
  const DWORD count = GetConsoleProcessList(processes, 2);  // 0 when there is no console
  if (!StartedFromExplorer(count)) return;
  std::fwrite(kExplorerNotice.data(), 1, kExplorerNotice.size(), stderr);
  std::fflush(stderr);
  Sleep(5000);
  std::exit(1);
}

}  // namespace kelvo::platform
#else
namespace kelvo::platform {

void ExitIfStartedFromExplorer() {}

}  // namespace kelvo::platform
#endif
