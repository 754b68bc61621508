/*
 * Lists a disk or tape image's own directory. The directory is read over FTP, then either emitted
 * as one JSON document or printed as a header, name lines, a file table and the free-block count.
 * A tape image gets a tape name and no disk ID or blocks free.
 */
#include "cmd/kelvo/fs_images.h"

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "internal/output/stream.h"

namespace kelvo::app {

void ListImage(std::string_view path, const api::ImagePath& image) {
  Result<cbm::ImageDirectory> directory = api::FTPReadImageDirectory(Device(), image);
  // Error ends the process, so the lines below run only with a directory in hand.
  if (!directory) Out().Error("Failed to read disk image", {directory.error()});
  if (Out().IsJSON()) {
    Out().PrintData(api::ImageDirectoryValue(path, *directory));
    return;
  }
  const bool tape = directory->kind == cbm::ImageKind::kT64;
  Out().PrintHeader(fmt::format("💾 {}", path));
  Out().PrintKeyValue(tape ? "Tape name" : "Disk name", cbm::PowerOnName(directory->disk_name));
  if (!tape) Out().PrintKeyValue("Disk ID", cbm::PowerOnName(directory->disk_id));
  Out().PrintBlankLine();
  if (directory->entries.empty()) {
    Out().Info(tape ? "The tape holds no files" : "The disk holds no files");
  } else {
    Out().PrintTable({"Blocks", "Name", "Type"}, api::ImageDirectoryRows(*directory));
  }
  if (tape) return;
  Out().PrintBlankLine();
  Out().PrintKeyValue("Blocks free", fmt::format("{}", directory->blocks_free));
}

}  // namespace kelvo::app
