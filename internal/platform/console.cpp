#include "internal/platform/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>

#include "internal/util/stop.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace kelvo::platform {
namespace {

// The bytes as they are, then a flush: the buffered part fails there if anywhere.
WriteOutcome WriteBytes(std::FILE* stream, std::string_view text) {
  errno = 0;
  bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  written = std::fflush(stream) == 0 && written;
  if (written) return WriteOutcome::kWritten;
  const int reason = errno;
  std::clearerr(stream);
  errno = reason;
  return reason == EPIPE ? WriteOutcome::kClosed : WriteOutcome::kFailed;
}

}  // namespace
}  // namespace kelvo::platform

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "internal/platform/utf16.h"

namespace kelvo::platform {
namespace {

struct SavedConsole {
  UINT output_code_page = 0;  // 0: nothing to put back
  HANDLE handles[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  DWORD modes[2] = {0, 0};
};

SavedConsole& Saved() {
  static SavedConsole saved;
  return saved;
}

void RestoreConsole() {
  std::fflush(stdout);
  std::fflush(stderr);
  SavedConsole& saved = Saved();
  if (saved.output_code_page != 0) SetConsoleOutputCP(saved.output_code_page);
  for (int i = 0; i < 2; ++i) {
    if (saved.handles[i] != INVALID_HANDLE_VALUE) SetConsoleMode(saved.handles[i], saved.modes[i]);
  }
}

}  // namespace

void SetUpStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  SavedConsole& saved = Saved();
  const DWORD ids[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  bool console = false;
  for (int i = 0; i < 2; ++i) {
    HANDLE handle = GetStdHandle(ids[i]);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0) {
      // Colour output may switch on virtual-terminal processing later; this is what to undo.
      saved.handles[i] = handle;
      saved.modes[i] = mode;
      console = true;
    }
  }
  const UINT code_page = GetConsoleOutputCP();  // 0 without a console
  if (console && code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
    saved.output_code_page = code_page;
  }
  if (console) std::atexit(RestoreConsole);
}

WriteOutcome WriteStream(std::FILE* stream, std::string_view text) {
  std::fflush(stream);
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
    return WriteBytes(stream, text);
  }
  const std::u16string wide = UTF16FromUTF8(text);
  // Older consoles fail on large writes; a chunk never ends between two halves of a pair.
  constexpr std::size_t kChunk = 8192;
  for (std::size_t start = 0; start < wide.size();) {
    std::size_t length = std::min(kChunk, wide.size() - start);
    const char16_t last = wide[start + length - 1];
    if (length > 1 && start + length < wide.size() && last >= 0xD800 && last <= 0xDBFF) --length;
    DWORD written = 0;
    if (WriteConsoleW(handle, wide.data() + start, static_cast<DWORD>(length), &written, nullptr) ==
            0 ||
        written == 0) {
      errno = EIO;
      return WriteOutcome::kFailed;
    }
    start += written;
  }
  return WriteOutcome::kWritten;
}

std::istream& BinaryStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return std::cin;
}

}  // namespace kelvo::platform
#else
namespace kelvo::platform {

void SetUpStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

WriteOutcome WriteStream(std::FILE* stream, std::string_view text) {
  return WriteBytes(stream, text);
}

std::istream& BinaryStandardInput() { return std::cin; }

}  // namespace kelvo::platform
#endif

namespace kelvo::platform {

bool WriteStdoutBytes(std::string_view data) {
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() &&
         std::fflush(stdout) == 0;
}

long ReadStandardInput(char* buffer, std::size_t length) {
  for (;;) {
    if (StopRequested()) return 0;
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    const int n = _read(0, buffer, static_cast<unsigned>(std::min<std::size_t>(length, 1u << 30)));
#else
    // A signal that comes just before a blocking read would not interrupt it; waiting in
    // short steps sees the stop request whenever it comes.
    pollfd ready{0, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 100);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    if (polled < 0) return -1;
    const ssize_t n = ::read(0, buffer, length);
#endif
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

}  // namespace kelvo::platform
