/*
 * Builds the service's replies and renders them as the device lays them out. JSONReply and
 * ErrorReply put their data in RestReply::json, with `errors` as the last key. FinishReply later
 * takes the firmware, shortens long error texts where that firmware cuts them, renders the JSON
 * into `body` through RenderDeviceJSON and clears `json`. NotFoundReply skips all of this: it has
 * no JSON, so FinishReply leaves it as it is. RestRequest::Header finds request headers without
 * regard to case.
 */
#include "internal/sim/rest_message.h"

#include <fmt/format.h>

#include "internal/sim/text.h"

namespace kelvo::sim {
namespace {

// Where the firmware cuts messages, an error text longer than this keeps only its first 199
// characters.
constexpr std::size_t kMaxMessage = 199;

std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

}  // namespace

std::optional<std::string_view> RestRequest::Header(std::string_view name) const {
  // The device keeps the last of repeated header lines.
  std::optional<std::string_view> found;
  // The loop scans every header and does not stop at the first match.
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringAsciiCase(key, name)) found = std::string_view(value);
  }
  return found;
}

RestReply JSONReply(int status, nlohmann::ordered_json data,
                    const std::vector<std::string>& errors) {
  // ordered_json keeps keys in the order they were inserted. Assigning to an `errors` key already
  // in `data` would leave it where it was, so it is erased first and added again at the end.
  data.erase("errors");
  data["errors"] = errors;
  RestReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json"}};
  reply.json = std::move(data);
  return reply;
}

RestReply ErrorReply(const DeviceError& error, nlohmann::ordered_json data) {
  // The reply takes its status from the error, and the keys of `data` come before the single error
  // text.
  return JSONReply(error.status, std::move(data), {error.text});
}

RestReply NotFoundReply() {
  RestReply reply;
  reply.status = 404;
  // No JSON is set, so FinishReply returns early and the reply stays bare.
  reply.bare = true;
  return reply;
}

std::string RenderDeviceJSON(const nlohmann::ordered_json& value, int depth) {
  if (value.is_object()) {
    // For example {"version":"0.1","errors":[]} renders as "{ \n  \"version\" : \"0.1\",\n
    // \"errors\" : [  ]\n}". The `left` counter puts a comma after every key but the last.
    std::string out = "{ \n";
    std::size_t left = value.size();
    for (const auto& [key, item] : value.items()) {
      out += fmt::format("{}{} : {}{}\n", Indent(depth + 1), nlohmann::ordered_json(key).dump(),
                         RenderDeviceJSON(item, depth + 1), --left > 0 ? "," : "");
    }
    return out + Indent(depth) + "}";
  }
  if (value.is_array()) {
    // Arrays stay on one line at the same depth. An empty array gives "[ " + " ]", that is "[  ]".
    std::string out = "[ ";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ", ";
      out += RenderDeviceJSON(value[i], depth);
    }
    return out + " ]";
  }
  // Scalars are dumped compactly. The replace handler substitutes invalid UTF-8 instead of
  // throwing.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void FinishReply(RestReply& reply, const Firmware& firmware) {
  // Replies without JSON, such as bare ones or ones already finished, pass unchanged.
  if (!reply.json) return;
  nlohmann::ordered_json& errors = (*reply.json)["errors"];
  if (firmware.CutsMessages()) {
    for (auto& message : errors) {
      // Entries that are not strings are skipped. The length and the cut count bytes, not
      // characters.
      if (message.is_string() && message.get_ref<const std::string&>().size() > kMaxMessage) {
        message = message.get<std::string>().substr(0, kMaxMessage);
      }
    }
  }
  reply.body = RenderDeviceJSON(*reply.json);
  // Clearing `json` makes a second call on the same reply do nothing.
  reply.json.reset();
}

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    // Any status not listed falls through to here; for example 412 gets "Unknown".
    default:
      return "Unknown";
  }
}

}  // namespace kelvo::sim
