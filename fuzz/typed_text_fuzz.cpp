// Text typed into the machine: characters and {named keys} into keyboard keys. An accepted
// text gives at most one key per character, each held with at most one modifier and a
// PETSCII code that the key table agrees with; a refusal is one line that says where.
//
// Input: the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/cbm/keys.h"
#include "internal/cbm/screen_text.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "typed_text_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvo::Result<std::vector<kelvo::cbm::TypedKey>> keys = kelvo::cbm::ParseTypedText(text);
  if (!keys) {
    Check(!keys.error().empty(), "empty refusal");
    Check(keys.error().find('\n') == std::string::npos, "refusal over more than one line");
    Check(keys.error().find("position ") != std::string::npos, "refusal without a position");
    return 0;
  }
  Check(keys->size() <= size, "more keys than bytes");
  for (const kelvo::cbm::TypedKey& key : *keys) {
    Check(!key.keys.empty() && key.keys.size() <= 2, "a key held with more than one modifier");
    // A printing key shows a character that types the same code back.
    const std::optional<std::uint8_t> code = kelvo::cbm::PetsciiToScreenCode(key.petscii);
    if (!code) continue;
    std::string shown;
    kelvo::cbm::AppendUTF8(shown,
                           kelvo::cbm::ScreenCodeChar(*code, kelvo::cbm::Charset::kUpperGraphics));
    kelvo::Result<std::vector<kelvo::cbm::TypedKey>> again = kelvo::cbm::ParseTypedText(shown);
    Check(again && again->size() == 1, "a shown character does not type");
    Check(again->front().petscii == key.petscii, "a shown character types another code");
  }
  return 0;
}
