#pragma once

// The file a POST carries. The device takes a raw body as it comes (it has no file name) or
// the first file of a multipart body, under the name the client gave it made fit for FAT.

#include <string>
#include <string_view>

#include "internal/util/result.h"

namespace kelvo::sim {

struct Upload {
  std::string bytes;
  std::string file_name;  // "" for a raw body
};

// Fails for a multipart body without a complete part.
Result<Upload> DecodeUpload(std::string_view content_type, std::string body);

}  // namespace kelvo::sim
