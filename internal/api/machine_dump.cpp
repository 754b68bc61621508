/*
 * Renders memory bytes as text. FormatMemoryDump cuts the bytes into 16-byte slices, and
 * AppendLine writes each slice as an address, a hex column padded to full width and a
 * printable-character column. HexLower gives compact lower-case hex.
 */
#include "internal/api/machine_dump.h"

#include <iterator>

#include <fmt/format.h>

namespace kelvo::api {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

void AppendLine(std::string& out, std::string_view line, std::int64_t address) {
  // With a 64-bit signed value, {:04X} prints a minus sign for negatives, as in "-010", and more
  // digits when needed.
  fmt::format_to(std::back_inserter(out), "{:04X}: ", address);
  for (std::size_t i = 0; i < kBytesPerLine; ++i) {
    if (i < line.size()) {
      const auto byte = static_cast<unsigned char>(line[i]);
      out += kUpperDigits[byte >> 4];
      out += kUpperDigits[byte & 0x0F];
      out += ' ';
    } else {
      // Absent bytes take three spaces, so a short line's bar lines up with a full line's.
      out.append(3, ' ');
    }
    // The extra space after the eighth byte splits the hex column into two groups of eight.
    if (i == 7) out += ' ';
  }
  out += " |";
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte >= 0x20 && byte <= 0x7E) ? c : '.';
  }
  out += "|\n";
}

}  // namespace

std::string FormatMemoryDump(std::string_view bytes, std::int64_t start) {
  std::string out;
  // 74 characters and a newline per full line with a four-digit address.
  out.reserve((bytes.size() / kBytesPerLine + 1) * 76);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
    // Addresses near the top of the range wrap around instead of overflowing.
    const auto address = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) + offset);
    AppendLine(out, bytes.substr(offset, kBytesPerLine), address);
  }
  return out;
}

std::string HexLower(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kLowerDigits[byte >> 4];
    out += kLowerDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace kelvo::api
