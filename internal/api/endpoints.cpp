#include "internal/api/endpoints.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/platform/file_status.h"
#include "internal/platform/fs_path.h"

namespace kelvo::api {
namespace {

// The parameter's text, or nothing when its condition fails.
std::optional<std::string> ParamText(const Param& param, const ParamValue& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    if (param.when == When::kNonEmpty && text->empty()) return std::nullopt;
    return std::string(*text);
  }
  const std::int64_t number = std::get<std::int64_t>(value);
  if (param.when == When::kPositive && number <= 0) return std::nullopt;
  return fmt::format("{}", number);
}

// Opens a local file for an upload. A folder opens on some systems and then fails to
// read halfway through the request, so it is refused here, before anything is sent.
Result<std::ifstream> OpenUpload(const std::string& path) {
  errno = 0;
  std::ifstream file(platform::ToFsPath(path), std::ios::binary);
  if (!file.is_open()) {
    const int code = errno != 0 ? errno : EIO;
    return Wrap("failed to open file",
                fmt::format("open {}: {}", path, std::generic_category().message(code)));
  }
  Result<platform::FileInfo> info = platform::FileStatus(path);
  if (info && info->kind == platform::FileKind::kDirectory) {
    return Wrap("failed to open file",
                fmt::format("open {}: {}", path,
                            std::make_error_code(std::errc::is_a_directory).message()));
  }
  return file;
}

}  // namespace

std::string EscapePathPart(std::string_view text) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '*';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
    }
  }
  return out;
}

std::string BuildRoute(const Endpoint& row, std::string_view addressed) {
  std::string route(row.route);
  const std::size_t slot = route.find("%s");
  if (slot != std::string::npos) route.replace(slot, 2, EscapePathPart(addressed));
  return route;
}

Query BuildQuery(const Endpoint& row, std::initializer_list<ParamValue> values) {
  Query query;
  auto value = values.begin();
  for (const Param& param : row.params) {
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
                                std::initializer_list<ParamValue> values) const {
  Result<std::ifstream> file = OpenUpload(std::string(local_path));
  if (!file) return tl::unexpected(file.error());
  // The stream closes when `file` goes out of scope, whatever Post returned.
  return Post(BuildRoute(row, addressed), *file, BuildQuery(row, values));
}

}  // namespace kelvo::api
