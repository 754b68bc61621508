/*
 * Turns user-typed addresses, write data and byte values into checked numbers or upper-case text.
 * WithoutPrefix strips at most one "$" or "0x"/"0X", and HexNumber accumulates the digits with a
 * bound check after each one. The public parsers add the format check and their own messages,
 * quoting the offending text.
 */
#include "internal/api/machine_args.h"

#include <optional>

#include <fmt/format.h>

#include "internal/api/url.h"
#include "internal/util/ascii.h"

namespace kelvo::api {
namespace {

bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

std::string_view WithoutPrefix(std::string_view text) {
  // Only one prefix is removed, so "$$D020" leaves "$D020", which then fails the digit check.
  if (text.substr(0, 1) == "$") return text.substr(1);
  if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") return text.substr(2);
  return text;
}

// The digits as a number, or nothing when there are none, one is no hex digit, or the
// value passes `max`.
std::optional<std::uint32_t> HexNumber(std::string_view digits, std::uint32_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!IsHexDigit(c)) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(c));
    // The bound is checked after every digit, so `value` never exceeds max*16+15 and the uint32
    // cannot overflow, however long the input. With max 0xFFFF, "10000" reaches 0x10000 at its
    // fifth digit and fails, while "0000d020" stays small and passes.
    if (value > max) return std::nullopt;
  }
  return value;
}

}  // namespace

Result<std::uint16_t> ParseAddress(std::string_view text) {
  std::string_view digits = WithoutPrefix(text);
  // The digit check runs before the bound, so malformed text and a too-large value get different
  // messages.
  bool all_hex = !digits.empty();
  for (char c : digits) all_hex = all_hex && IsHexDigit(c);
  if (!all_hex) {
    return Fail(fmt::format("invalid address {}: use hex digits, such as D020, $D020 or 0xD020",
                            QuoteText(text)));
  }
  std::optional<std::uint32_t> value = HexNumber(digits, 0xFFFF);
  if (!value) return Fail(fmt::format("address {} is above $FFFF", QuoteText(text)));
  return static_cast<std::uint16_t>(*value);
}

Status CheckMemoryRange(std::uint16_t start, std::uint64_t count) {
  // A zero count always passes. Otherwise the sum is taken in uint64: 0xFFF0+17-1 is 0x10000,
  // which fails with 0x10000-0xFFF0 = 16 bytes said to fit.
  if (count == 0 || start + count - 1 <= 0xFFFF) return {};
  return Fail(fmt::format("{} bytes from ${:04X} run past $FFFF (at most {} fit)", count, start,
                          0x10000 - start));
}

Result<std::string> ParseHexData(std::string_view text) {
  // An odd number of digits fails here, as does any prefix, since data has no WithoutPrefix step.
  bool all_hex = !text.empty() && text.size() % 2 == 0;
  for (char c : text) all_hex = all_hex && IsHexDigit(c);
  if (!all_hex) {
    return Fail(
        fmt::format("invalid data {}: use pairs of hex digits, such as 01020A", QuoteText(text)));
  }
  // Two digits make a byte, so 258 digits are 129 bytes and exceed the 128 limit.
  if (text.size() / 2 > kMaxWriteMemBytes) {
    return Fail(
        fmt::format("{} bytes of data are more than the {} one write can carry; use "
                    "write-mem-file for more",
                    text.size() / 2, kMaxWriteMemBytes));
  }
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

Result<std::uint8_t> ParseHexByte(std::string_view text) {
  // The same prefixes as addresses are allowed, bounded at 0xFF; "100" fails on its third digit.
  std::optional<std::uint32_t> value = HexNumber(WithoutPrefix(text), 0xFF);
  if (!value) {
    return Fail(
        fmt::format("invalid value {}: use one byte in hex, such as FF or $0F", QuoteText(text)));
  }
  return static_cast<std::uint8_t>(*value);
}

std::string AddressHex(std::uint16_t address) { return fmt::format("{:04X}", address); }

}  // namespace kelvo::api
