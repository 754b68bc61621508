/*
 * Turns an Endpoint row into a request. BuildRoute fills the row's "%s" with the escaped address,
 * and BuildQuery pairs the passed values with the row's parameters, dropping those whose condition
 * fails. Client::Call then sends the result as GET or PUT. Client::Upload does the same for POST
 * rows, but first opens the local file and refuses it when its known size is over kMaxRestUpload.
 * It then streams the file through a callback that adds to a FileReport and fails once more than
 * that limit has been read. SettingsRoute is a variant for settings rows that escapes each name as
 * a single path element.
 */
#include "internal/api/endpoints.h"

#include <optional>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/api/transfer_report.h"
#include "internal/api/upload_source.h"
#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

// The parameter's text, or nothing when its condition fails.
std::optional<std::string> ParamText(const Param& param, const ParamValue& value) {
  // Text can only be dropped by kNonEmpty, so a kAlways text parameter is sent even when empty, as
  // "value=".
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    if (param.when == When::kNonEmpty && text->empty()) return std::nullopt;
    return std::string(*text);
  }
  // Any other value is an integer. kPositive drops 0 and negatives, so tracks 0 or -1 leaves no
  // tracks key, while a kAlways integer of -5 is sent as "-5".
  const std::int64_t number = std::get<std::int64_t>(value);
  if (param.when == When::kPositive && number <= 0) return std::nullopt;
  return fmt::format("{}", number);
}

// Why the device would cut this upload short, with the ways around it.
std::string TooLarge(std::string_view what) {
  return fmt::format(
      "{} is larger than the {} bytes (16 MiB) the device keeps of an upload, and the rest "
      "would be lost; copy it to the device's storage with `kelvo fs upload` and use the "
      "storage form of the command instead (e.g. `kelvo drives mount a /USB0/disk.d64`)",
      what, kMaxRestUpload);
}

}  // namespace

std::string EscapePathPart(std::string_view text) {
  return PercentEncode(text,
                       [](unsigned char c) { return IsURLUnreserved(c) || c == '/' || c == '*'; });
}

std::string BuildRoute(const Endpoint& row, std::string_view addressed) {
  std::string route(row.route);
  // Only the first "%s" is replaced. A row without one, such as /v1/machine:reset, keeps its route
  // unchanged and ignores addressed.
  const std::size_t slot = route.find("%s");
  if (slot != std::string::npos) route.replace(slot, 2, EscapePathPart(addressed));
  return route;
}

std::string SettingsRoute(const Endpoint& row, std::string_view category, std::string_view item) {
  auto element = [](std::string_view name) {
    // Unlike EscapePathPart, this escapes "/" too, so "I/O1" becomes "I%2FO1" and stays one
    // element. The separator added between category and item remains a literal slash.
    return PercentEncode(name, [](unsigned char c) { return IsURLUnreserved(c) || c == '*'; });
  };
  std::string addressed = element(category);
  if (!item.empty()) addressed += "/" + element(item);
  std::string route(row.route);
  const std::size_t slot = route.find("%s");
  if (slot != std::string::npos) route.replace(slot, 2, addressed);
  return route;
}

Query BuildQuery(const Endpoint& row, std::initializer_list<ParamValue> values) {
  Query query;
  auto value = values.begin();
  for (const Param& param : row.params) {
    // The loop stops at the first unused slot or when the values run out. Surplus values are
    // therefore ignored and missing trailing ones are not sent. A value whose condition fails
    // still uses up its parameter, so later values keep their positions.
    if (param.key.empty() || value == values.end()) break;
    if (std::optional<std::string> text = ParamText(param, *value)) {
      query.emplace(std::string(param.key), std::move(*text));
    }
    ++value;
  }
  return query;
}

Result<Response> Client::Call(const Endpoint& row, std::string_view addressed,
                              std::initializer_list<ParamValue> values) const {
  const std::string route = BuildRoute(row, addressed);
  const Query query = BuildQuery(row, values);
  // POST rows fall to the default branch and fail without sending anything, because their body can
  // only come through Upload.
  switch (row.verb) {
    case Verb::kGet:
      return Get(route, query);
    case Verb::kPut:
      return Put(route, query);
    case Verb::kPost:
    default:
      return Fail(fmt::format("failed to create request: {} uploads a local file", row.route));
  }
}

Result<Response> Client::Upload(const Endpoint& row, std::string_view local_path,
                                std::string_view addressed,
                                std::initializer_list<ParamValue> values,
                                std::uint64_t* sent) const {
  Result<UploadSource> source = UploadSource::Open(local_path);
  if (!source) return Wrap("failed to open file", source.error());
  // The size check applies only when the source knows its size before reading. A source without a
  // known size is caught by the check inside the read callback instead.
  if (source->size() && *source->size() > kMaxRestUpload) {
    return Fail(TooLarge(fmt::format("{} ({} bytes)", local_path, *source->size())));
  }
  internal::FileReport report(Observer.get(),
                              local_path == kStandardStream ? "standard input" : local_path,
                              source->size());
  // The stream closes when `source` goes out of scope, whatever the request returned.
  Result<Response> response = PostBody(
      BuildRoute(row, addressed),
      [&source, &report, local_path](std::span<char> buffer) -> Result<std::size_t> {
        Result<std::size_t> got = source->Read(buffer.data(), buffer.size());
        if (got) report.Add(*got);
        // read() is the running total, so the read that pushes it past the limit returns an error
        // in place of its byte count.
        if (got && source->read() > kMaxRestUpload) {
          return Fail(TooLarge(local_path == kStandardStream ? std::string("standard input")
                                                             : std::string(local_path)));
        }
        return got;
      },
      BuildQuery(row, values));
  // This is set whether or not the request succeeded, so the caller learns how many bytes were
  // taken from the file.
  if (sent != nullptr) *sent = source->read();
  return response;
}

}  // namespace kelvo::api
