/*
 * Asks the device to start or stop a named stream through the client's generic Call, one endpoint
 * for each action.
 */
#include "internal/api/client.h"

namespace kelvo::api {

namespace ep = endpoints;

Result<Response> Client::StreamsStart(std::string_view stream, std::string_view ip) const {
  return Call(ep::kStreamsStart, stream, {ip});
}

Result<Response> Client::StreamsStop(std::string_view stream) const {
  return Call(ep::kStreamsStop, stream);
}

}  // namespace kelvo::api
