#pragma once

// A file of the device's settings, as `settings export` writes it (TOML, or JSON with
// --json) or as a user writes it by hand: one table per category, one key per item, values
// as the device shows them (text or whole numbers), comments where TOML allows them.
//
//   # Drives for the demo
//   ["Drive A Settings"]
//   "Drive" = "Enabled"
//   "Drive Bus ID" = 8

#include <string>
#include <string_view>
#include <vector>

#include "internal/util/result.h"

namespace kelvo::app {

struct FileSetting {
  std::string category;
  std::string item;
  std::string value;    // text as written; a number in decimal
  bool number = false;  // written as a number
  int line = 0;         // where the item stands; 0 when the form gives no lines (JSON)
};

// The items of a settings file in the order they are written. JSON when the text starts
// (after blanks) with "{", TOML otherwise. Fails with what is wrong and where: "line 4: ...",
// or for JSON the byte offset of a syntax error and the category and item of a bad value.
Result<std::vector<FileSetting>> ReadSettingsText(std::string_view text);

}  // namespace kelvo::app
