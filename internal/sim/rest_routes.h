#pragma once

// The device's REST routes, one row each: verb, resource, action, the query parameters the
// route declares (and which of them it requires), whether it takes a body, and its handler.
// Dispatch carries a request through the steps the device takes, in its order: route and
// verb, network password, body, parameters, handler.

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "internal/sim/device.h"
#include "internal/sim/rest_message.h"
#include "internal/sim/upload_body.h"

namespace kelvo::sim {

// What a handler is given.
struct RestCall {
  std::string_view command;  // the action: "mount", "readmem"; "none" for a plain route
  std::string addressed;     // URL-decoded: "a", "/USB0/x.d64", "video"; "" when none
  // As sent, for routes whose elements are decoded one by one ("%2F" inside an element).
  std::string_view addressed_raw;
  std::map<std::string, std::string, std::less<>> params;
  const Upload* upload = nullptr;  // the body, for routes that take one
  std::string_view content_type;   // the request's Content-Type, as sent ("" when none)

  std::optional<std::string_view> Param(std::string_view name) const;
};

using RestHandler = RestReply (*)(Device&, const RestCall&);

struct ParamSpec {
  std::string_view name;
  bool required = false;
};

struct RestRoute {
  std::string_view method;
  std::string_view resource;          // "drives", "machine", ...
  std::string_view command;           // "mount", "none" for routes without an action
  std::array<ParamSpec, 3> params{};  // unused slots have an empty name
  bool takes_body = false;
  RestHandler handler = nullptr;
  bool new_in_315 = false;  // absent from earlier firmware
  bool u64_only = false;    // absent from hardware outside the Ultimate 64 class
};

std::span<const RestRoute> RestRoutes();

RestReply Dispatch(Device& device, const RestRequest& request);

}  // namespace kelvo::sim
