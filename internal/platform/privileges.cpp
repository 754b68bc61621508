#include "internal/platform/privileges.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kelvo::platform {

bool MayBindPrivilegedPorts() {
#ifdef _WIN32
  return true;
#else
  return ::geteuid() == 0;
#endif
}

}  // namespace kelvo::platform
