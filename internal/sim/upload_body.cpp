#include "internal/sim/upload_body.h"

#include "internal/sim/text.h"

namespace kelvo::sim {
namespace {

// The value of `key` in a header's parameters ("...; boundary=xyz", "...; filename=\"a\"").
std::string ParameterValue(std::string_view header, std::string_view key) {
  std::size_t at = 0;
  while ((at = header.find(';', at)) != std::string_view::npos) {
    ++at;
    while (at < header.size() && header[at] == ' ') ++at;
    const std::size_t equals = header.find('=', at);
    if (equals == std::string_view::npos) break;
    if (!EqualsIgnoringAsciiCase(header.substr(at, equals - at), key)) continue;
    std::string_view value = header.substr(equals + 1);
    if (!value.empty() && value.front() == '"') {
      value.remove_prefix(1);
      return std::string(value.substr(0, value.find('"')));
    }
    return std::string(value.substr(0, value.find(';')));
  }
  return {};
}

// The name the device stores a part under: leading dots and slashes dropped, characters
// that FAT refuses (and the comma) made '_'.
std::string CleanFileName(std::string_view name) {
  const std::size_t start = name.find_first_not_of("./\\");
  name = start == std::string_view::npos ? std::string_view() : name.substr(start);
  std::string clean(name);
  for (char& c : clean) {
    if (std::string_view("\"*:/<>\\?|,\x7f").find(c) != std::string_view::npos) c = '_';
  }
  return clean;
}

}  // namespace

Result<Upload> DecodeUpload(std::string_view content_type, std::string body) {
  // Multipart is any "multipart..." type with a "boundary=", which runs to the end of the
  // header; a quoted boundary therefore never matches the body.
  const std::size_t boundary_at = ToLowerAscii(content_type).find("boundary=");
  if (ToLowerAscii(content_type.substr(0, 9)) != "multipart" || boundary_at == std::string::npos) {
    return Upload{std::move(body), ""};
  }
  const std::string boundary(content_type.substr(boundary_at + 9));
  if (boundary.empty()) return Fail("multipart body without a boundary");
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  Upload first;
  bool have_first = false;
  while (at != std::string::npos) {
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) break;  // the closing delimiter
    const std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string::npos) break;
    const std::size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string::npos) break;
    const std::string_view head(body.data() + at, head_end - at);
    std::string file_name;
    for (std::size_t line = 0; line < head.size();) {
      std::size_t end = head.find("\r\n", line);
      if (end == std::string_view::npos) end = head.size();
      const std::string_view field = head.substr(line, end - line);
      const std::size_t colon = field.find(':');
      if (colon != std::string_view::npos &&
          EqualsIgnoringAsciiCase(field.substr(0, colon), "Content-Disposition")) {
        file_name = ParameterValue(field, "filename");
      }
      line = end + 2;
    }
    Upload part{body.substr(head_end + 4, next - head_end - 4), CleanFileName(file_name)};
    if (!part.file_name.empty()) return part;
    if (!have_first) {
      first = std::move(part);
      have_first = true;
    }
    at = next + 2;
  }
  if (!have_first) return Fail("multipart body without a complete part");
  return first;
}

}  // namespace kelvo::sim
