#pragma once

// Test helper: runs a piece of formatter code with file descriptors 1 and 2 sent to
// temporary files, and hands back what was written and whether it ended the process.

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "internal/output/formatter.h"

namespace kelvo::output {

struct Captured {
  std::string out;
  std::string err;
  std::optional<int> exit_status;  // set when the code threw ExitRequest
};

namespace capture_detail {

class Redirect {
 public:
  Redirect(int fd, std::FILE* stream) : fd_(fd), stream_(stream), file_(std::tmpfile()) {
    std::fflush(stream_);
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;
  ~Redirect() {
    Restore();
    std::fclose(file_);
  }

  std::string Finish() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }

  int fd_;
  std::FILE* stream_;
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace capture_detail

inline Captured Capture(const std::function<void()>& code) {
  Captured result;
  capture_detail::Redirect out(1, stdout);
  capture_detail::Redirect err(2, stderr);
  try {
    code();
  } catch (const ExitRequest& exit) {
    result.exit_status = exit.status;
  }
  result.out = out.Finish();
  result.err = err.Finish();
  return result;
}

// `text` without its ANSI escape sequences.
inline std::string StripEscapes(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      while (i < text.size() && text[i] != 'm') ++i;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

}  // namespace kelvo::output
