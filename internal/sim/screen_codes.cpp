#include "internal/sim/screen_codes.h"

#include <array>

namespace kelvo::sim {
namespace {

// PETSCII colour codes, indexed by the colour they select.
constexpr std::array<std::uint8_t, 16> kColourCodes = {
    0x90, 0x05, 0x1C, 0x9F, 0x9C, 0x1E, 0x1F, 0x9E, 0x81, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B};

}  // namespace

std::optional<std::uint8_t> PetsciiToScreenCode(std::uint8_t code) {
  if (code < 0x20 || (code >= 0x80 && code < 0xA0)) return std::nullopt;
  if (code < 0x40) return code;
  if (code < 0x60) return static_cast<std::uint8_t>(code - 0x40);
  if (code < 0x80) return static_cast<std::uint8_t>(code - 0x20);
  if (code < 0xC0) return static_cast<std::uint8_t>(code - 0x40);
  if (code == 0xFF) return 0x5E;  // pi, the one code of the last row the KERNAL maps apart
  return static_cast<std::uint8_t>(code - 0x80);
}

std::uint8_t ScreenCodeToPetscii(std::uint8_t screen_code) {
  const std::uint8_t code = screen_code & 0x7F;
  if (code < 0x20) return static_cast<std::uint8_t>(code + 0x40);
  if (code < 0x40) return code;
  if (code < 0x60) return static_cast<std::uint8_t>(code + 0x80);
  return static_cast<std::uint8_t>(code + 0x40);
}

std::uint8_t QuotedControlScreenCode(std::uint8_t code) {
  // 0x00-0x1F show as reversed @..., 0x80-0x9F as reversed shifted letters.
  return static_cast<std::uint8_t>(code < 0x80 ? code | 0x80 : code + 0x40);
}

std::optional<std::uint8_t> PetsciiColour(std::uint8_t code) {
  for (std::size_t colour = 0; colour < kColourCodes.size(); ++colour) {
    if (kColourCodes[colour] == code) return static_cast<std::uint8_t>(colour);
  }
  return std::nullopt;
}

}  // namespace kelvo::sim
