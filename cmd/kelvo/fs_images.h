#pragma once

// `fs ls` of a disk or tape image: the directory the image itself holds.

#include <string_view>

#include "internal/api/files_ftp_images.h"

namespace kelvo::app {

// Reads the image's directory over FTP and prints it: a header, the disk name and ID, a
// table of the files (blocks, name, type) and the blocks free; in JSON the directory as one
// document. A failure ends the process with "Failed to read disk image".
void ListImage(std::string_view path, const api::ImagePath& image);

}  // namespace kelvo::app
