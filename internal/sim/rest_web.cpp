// What the device's web server gives besides the REST routes: the help page of /v1/help and
// the pages kept under /Flash/html.

#include "internal/sim/device_files.h"
#include "internal/sim/rest_handlers.h"
#include "internal/sim/text.h"

namespace kelvo::sim::rest {
namespace {

constexpr std::string_view kPageFolder = "/Flash/html";

// The fixed page of /v1/help, whatever command is asked about.
constexpr std::string_view kHelpPage =
    "<html><head><title>Ultimate REST API</title></head><body>"
    "<p>The calls of this API are described in the device's documentation.</p>"
    "</body></html>\n";

// A page without Content-Length: its end is the end of the connection.
RestReply PageReply(std::string body, std::string content_type) {
  RestReply reply;
  reply.sized = false;
  if (!content_type.empty()) reply.headers = {{"Content-Type", std::move(content_type)}};
  reply.body = std::move(body);
  return reply;
}

}  // namespace

RestReply Help(Device&, const RestCall&) {
  // The device names the type with an underscore.
  return PageReply(std::string(kHelpPage), "text_html");
}

RestReply FlashPageOrNotFound(Device& device, std::string_view url_path) {
  const std::string wanted = std::string(kPageFolder) + PercentDecode(url_path, false);
  // ".." that climbs out of the page folder finds no page.
  const std::string normal = Storage::Normalize(wanted);
  if (normal.rfind(std::string(kPageFolder) + "/", 0) != 0) return NotFoundReply();
  std::lock_guard lock(device.mutex);
  Result<std::filesystem::path> host = device.storage.Resolve(normal);
  if (!host) return NotFoundReply();
  Result<StorageFile> file = device.storage.OpenFile(*host);
  if (!file || file->size > kMaxDeviceFileRead) return NotFoundReply();
  auto bytes = file->fd.ReadAll();
  if (!bytes) return NotFoundReply();
  return PageReply(std::move(*bytes), "");
}

}  // namespace kelvo::sim::rest
