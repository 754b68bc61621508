#pragma once

// Tells the client's observer (if any) about one file moving, and that it is done on every
// way out, failures included.

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/util/transfer_observer.h"

namespace kelvo::api::internal {

class FileReport {
 public:
  FileReport(TransferObserver* observer, std::string_view name, std::optional<std::uint64_t> size)
      : observer_(observer) {
    if (observer_ != nullptr) observer_->FileStarted(name, size);
  }
  ~FileReport() {
    if (observer_ != nullptr) observer_->FileFinished();
  }
  FileReport(const FileReport&) = delete;
  FileReport& operator=(const FileReport&) = delete;

  // Adds `bytes` to the running total.
  void Add(std::uint64_t bytes) {
    moved_ += bytes;
    if (observer_ != nullptr && bytes > 0) observer_->Moved(moved_);
  }

 private:
  TransferObserver* observer_;
  std::uint64_t moved_ = 0;
};

}  // namespace kelvo::api::internal
