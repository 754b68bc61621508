/*
 * Pins down the argument parsers by their exact results and full error texts. The checks cover
 * each accepted spelling, the empty, prefix-only and malformed inputs that must be refused, and
 * the boundaries of the address range, the write size and the byte value.
 */
#include "internal/api/machine_args.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvo::api {
namespace {

// Each spelling the device reads as hex, and the spellings it would silently read as 0.
TEST(ParseAddressTest, AcceptsHexWithOrWithoutPrefix) {
  // "0000d020" shows that leading zeros beyond four digits are fine, since only the value is
  // bounded.
  const struct {
    const char* text;
    std::uint16_t want;
  } cases[] = {
      {"D020", 0xD020},   {"d020", 0xD020}, {"$D020", 0xD020}, {"0xD020", 0xD020},
      {"0Xd020", 0xD020}, {"0", 0},         {"FFFF", 0xFFFF},  {"0000d020", 0xD020},
  };
  for (const auto& c : cases) {
    Result<std::uint16_t> got = ParseAddress(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseAddressTest, RefusesWhatTheDeviceWouldMisread) {
  // "10000" passes the digit check but fails the bound. The long run of F digits shows the
  // per-digit bound stops before any overflow.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"zzzz", "invalid address \"zzzz\": use hex digits, such as D020, $D020 or 0xD020"},
      {"", "invalid address \"\": use hex digits, such as D020, $D020 or 0xD020"},
      {"$", "invalid address \"$\": use hex digits, such as D020, $D020 or 0xD020"},
      {"0x", "invalid address \"0x\": use hex digits, such as D020, $D020 or 0xD020"},
      {"$$D020", "invalid address \"$$D020\": use hex digits, such as D020, $D020 or 0xD020"},
      {"D0 20", "invalid address \"D0 20\": use hex digits, such as D020, $D020 or 0xD020"},
      {"-1", "invalid address \"-1\": use hex digits, such as D020, $D020 or 0xD020"},
      {"10000", "address \"10000\" is above $FFFF"},
      {"$FFFFFFFFFFFFFFFFFFFF", "address \"$FFFFFFFFFFFFFFFFFFFF\" is above $FFFF"},
  };
  for (const auto& c : cases) {
    Result<std::uint16_t> got = ParseAddress(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(CheckMemoryRangeTest, StopsAtTheTopOfMemory) {
  // 0xFFFF+1-1 ends exactly at the top. A start of 0 fits 0x10000 bytes, while a start of 1 with
  // the same count ends at 0x10000, one past the top.
  EXPECT_TRUE(CheckMemoryRange(0xFFFF, 1));
  EXPECT_TRUE(CheckMemoryRange(0x0000, 0x10000));
  EXPECT_TRUE(CheckMemoryRange(0xD020, 0));
  Status past = CheckMemoryRange(0xFFF0, 17);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "17 bytes from $FFF0 run past $FFFF (at most 16 fit)");
  EXPECT_FALSE(CheckMemoryRange(0x0001, 0x10000));
}

TEST(ParseHexDataTest, PairsOfHexDigitsOnly) {
  EXPECT_EQ(ParseHexData("0a0B"), "0A0B");
  EXPECT_EQ(ParseHexData(std::string(2 * kMaxWriteMemBytes, 'f')).value().size(),
            2 * kMaxWriteMemBytes);
  // "$01" and "0x01" are refused because data, unlike addresses, takes no prefix.
  for (const char* bad : {"", "0", "012", "0g", "$01", "0x01", "01 02"}) {
    Result<std::string> got = ParseHexData(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error(),
              std::string("invalid data \"") + bad + "\": use pairs of hex digits, such as 01020A");
  }
  // 258 zero digits make 129 bytes, one over the limit.
  Result<std::string> long_data = ParseHexData(std::string(2 * kMaxWriteMemBytes + 2, '0'));
  ASSERT_FALSE(long_data);
  EXPECT_EQ(long_data.error(),
            "129 bytes of data are more than the 128 one write can carry; use write-mem-file for "
            "more");
}

TEST(ParseHexByteTest, OneByte) {
  EXPECT_EQ(ParseHexByte("FF"), 0xFF);
  EXPECT_EQ(ParseHexByte("$0f"), 0x0F);
  EXPECT_EQ(ParseHexByte("0x7"), 0x07);
  // "$" leaves no digits, and "1 " fails on the space.
  for (const char* bad : {"", "100", "$", "zz", "-1", "1 "}) {
    Result<std::uint8_t> got = ParseHexByte(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error(),
              std::string("invalid value \"") + bad + "\": use one byte in hex, such as FF or $0F");
  }
}

}  // namespace
}  // namespace kelvo::api
