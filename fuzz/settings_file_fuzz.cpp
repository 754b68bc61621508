// The reader of a settings file that `kelvo settings import` and `diff` take from the user.
//
// Input: the file's bytes (TOML, JSON, or anything).
// Every item read has a category and an item name; text values hold no quote, backslash or
// control character (the device could not show them); numbers are decimal; a TOML item
// names its line, and the items come in the order of their lines. A refusal is one
// non-empty text.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cmd/kelvo/settings_file.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "settings_file_fuzz: %s\n", what);
  std::abort();
}

bool Decimal(const std::string& text) {
  std::size_t i = text.starts_with("-") ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kelvo::Result<std::vector<kelvo::app::FileSetting>> read =
      kelvo::app::ReadSettingsText(text);
  if (!read) {
    Check(!read.error().empty(), "a refusal without a text");
    return 0;
  }
  int line = 0;
  for (const kelvo::app::FileSetting& setting : *read) {
    Check(!setting.category.empty() && !setting.item.empty(), "an item without names");
    if (setting.number) {
      Check(Decimal(setting.value), "a number not in decimal");
    } else {
      for (char c : setting.value) {
        Check(c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
              "a value the device could not show");
      }
    }
    Check(setting.line >= line, "items out of the file's order");
    line = setting.line;
  }
  return 0;
}
