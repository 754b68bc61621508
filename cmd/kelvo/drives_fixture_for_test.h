#pragma once

// What the in-process tests of the `drives` commands share: the JSON and text status
// documents they expect and the local files the upload cases name.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {

using DriveData = std::vector<std::pair<std::string, std::string>>;

inline std::string JSONText(const std::string& text) { return "\"" + text + "\""; }

// The formatter's JSON status documents, as the program prints them.
inline std::string SuccessJSON(const std::string& message, const DriveData& data, bool has_data) {
  std::string out = "{\n";
  if (has_data) {
    out += "  \"data\": {\n";
    for (std::size_t i = 0; i < data.size(); ++i) {
      out += "    " + JSONText(data[i].first) + ": " + JSONText(data[i].second);
      out += i + 1 < data.size() ? ",\n" : "\n";
    }
    out += "  },\n";
  }
  return out + "  \"message\": " + JSONText(message) + ",\n  \"success\": true\n}\n";
}

inline std::string ErrorJSON(const std::string& message, const std::vector<std::string>& errors) {
  std::string out = "{\n  \"errors\": [\n";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    out += "    " + JSONText(errors[i]) + (i + 1 < errors.size() ? ",\n" : "\n");
  }
  return out + "  ],\n  \"message\": " + JSONText(message) + ",\n  \"success\": false\n}\n";
}

inline std::string ErrorText(const std::string& message, const std::vector<std::string>& errors) {
  std::string out = "✗ Error: " + message + "\n";
  for (const std::string& error : errors) out += "  - " + error + "\n";
  return out;
}

// Local files the upload cases name; each holds "bytes of <its path>", a disk image filled
// with zero bytes to the size of such a disk, since a smaller one is refused unsent.
inline const char* const kDriveLocalFiles[] = {"game.D64", "disks/disk.d81", "image.bin",
                                               "roms/jiffy.bin"};

inline std::string DriveLocalContent(const std::string& path) {
  std::string content = "bytes of " + path + std::string(1, '\0') + "\xFF";
  if (path.ends_with(".D64")) content.resize(174848, '\0');
  if (path.ends_with(".d81") || path == "image.bin") content.resize(819200, '\0');  // a D81
  return content;
}

class DrivesTest : public CommandTest {
 protected:
  void WriteLocalFiles() {
    for (const char* path : kDriveLocalFiles) WriteLocal(path, DriveLocalContent(path));
  }
};

}  // namespace kelvo::app::testing
