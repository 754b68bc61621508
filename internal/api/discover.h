#pragma once

// Finding devices on the network: the Ident request sent to each target (a subnet's
// broadcast address or a device's own), and every trusted reply collected until the wait
// is over.

#include <chrono>
#include <string>
#include <vector>

#include "internal/api/ident.h"
#include "internal/util/result.h"

namespace kelvo::api {

struct DiscoverOptions {
  std::vector<IdentTarget> targets = {};
  std::chrono::milliseconds wait{1000};  // how long replies are collected after sending
  std::string token = {};                // the echo that marks our replies (NewIdentToken)
};

struct DiscoverResult {
  std::vector<FoundDevice> devices;  // sorted as SortFoundDevices has them
  // The targets the request could not be sent to, each as "host:port: reason".
  std::vector<std::string> unsent;
};

// Sends the request to every target, then collects replies for `wait`. Fails when no
// socket can be opened, when the request reached no target at all (naming each failure),
// and with "interrupted" on a stop request.
Result<DiscoverResult> Discover(const DiscoverOptions& options);

}  // namespace kelvo::api
