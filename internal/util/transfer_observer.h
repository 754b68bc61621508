#pragma once

// What a transfer tells whoever watches it (the progress line on a terminal, a test's recorder).
// The code that moves the bytes calls it from the thread doing the transfer; a watcher that
// draws must keep each call cheap and decide itself how often to redraw.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvo {

class TransferObserver {
 public:
  virtual ~TransferObserver() = default;

  // A job of several files begins (a folder copied whole): how many files, and how many bytes
  // in all when that is known beforehand. A single transfer does not call it.
  virtual void JobStarted(int file_count, std::optional<std::uint64_t> total_bytes) = 0;

  // One file starts: its name as the user knows it, its size when known.
  virtual void FileStarted(std::string_view name, std::optional<std::uint64_t> size) = 0;

  // The file has moved this many bytes so far (a running total, not an increment).
  virtual void Moved(std::uint64_t bytes_so_far) = 0;

  // The file is done, whether it succeeded or not.
  virtual void FileFinished() = 0;
};

}  // namespace kelvo
