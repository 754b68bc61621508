// Addresses, data and register values typed for the machine commands. Whatever is accepted
// is what the device reads the same way: an address of at most four hex digits' value, data
// of pairs of hex digits, a byte that fits.
//
// Input: the first byte picks the reader, the rest is the argument.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/api/machine_args.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "machine_args_fuzz: %s\n", what);
  std::abort();
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      kelvo::Result<std::uint16_t> address = kelvo::api::ParseAddress(text);
      if (!address) break;
      const std::string hex = kelvo::api::AddressHex(*address);
      Check(hex.size() == 4, "an address sent as other than four digits");
      Check(kelvo::api::ParseAddress(hex) == address, "an address that does not read back");
      Check(static_cast<bool>(kelvo::api::CheckMemoryRange(*address, 0x10000 - *address)),
            "the rest of memory refused");
      Check(!kelvo::api::CheckMemoryRange(*address, 0x10001 - *address),
            "a range past $FFFF accepted");
      break;
    }
    case 1: {
      kelvo::Result<std::string> hex = kelvo::api::ParseHexData(text);
      if (!hex) break;
      Check(hex->size() == text.size() && hex->size() % 2 == 0 && !hex->empty(),
            "data that are not pairs of digits accepted");
      Check(hex->size() / 2 <= kelvo::api::kMaxWriteMemBytes, "too much data accepted");
      for (char c : *hex) Check(IsHex(c) && !(c >= 'a' && c <= 'f'), "data sent not upper case");
      break;
    }
    default:
      (void)kelvo::api::ParseHexByte(text);
      break;
  }
  return 0;
}
