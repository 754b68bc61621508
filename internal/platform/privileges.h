#pragma once

// Whether this process may open the ports below 1024 that a device's services use.

namespace kelvo::platform {

// POSIX: only root (effective user id 0) may bind them. Windows reserves no ports.
bool MayBindPrivilegedPorts();

}  // namespace kelvo::platform
