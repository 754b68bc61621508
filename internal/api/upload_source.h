#pragma once

// Where an upload's bytes come from: a local file, or standard input for "-". A file's size
// is taken when it is opened, so that a file cut short while it is sent is noticed.

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/api/client.h"
#include "internal/util/result.h"

namespace kelvo::api {

class UploadSource {
 public:
  // Opens `path`, or standard input when it is "-". A folder is refused here: it opens on some
  // systems and then fails to read halfway through the transfer. Errors read
  // "open PATH: reason".
  static Result<UploadSource> Open(std::string_view path);

  std::istream& stream() { return *stream_; }
  // The file's size when it was opened; nothing for standard input or a pipe.
  std::optional<std::uint64_t> size() const { return size_; }
  const std::string& path() const { return path_; }

  // Reads up to `length` bytes into `buffer` and counts them; 0 at the end. Fails when the
  // source cannot be read, or when it ends before the size it had when opened.
  Result<std::size_t> Read(char* buffer, std::size_t length);
  std::uint64_t read() const { return read_; }

 private:
  std::string path_;
  std::unique_ptr<std::ifstream> file_;  // none for standard input
  std::istream* stream_ = nullptr;
  std::optional<std::uint64_t> size_;
  std::uint64_t read_ = 0;
};

}  // namespace kelvo::api
