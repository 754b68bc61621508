/*
 * Checks the dump's exact text: the splitting into lines, the padding and the gap, which bytes
 * print as themselves, the addresses beyond four digits or below zero, and the wrap at the top of
 * the signed range. HexLower is checked for the empty input and for bytes at both extremes.
 */
#include "internal/api/machine_dump.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kelvo::api {
namespace {

// Makes `count` consecutive byte values starting at `first`, so the expected hex and characters
// can be read off directly.
std::string Bytes(int first, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(first + i);
  return bytes;
}

TEST(FormatMemoryDumpTest, FullAndShortLines) {
  // 20 bytes give a full line of 16 and a short line of 4 at 0x0410.
  EXPECT_EQ(FormatMemoryDump(Bytes(0x41, 20), 0x0400),
            "0400: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  |ABCDEFGHIJKLMNOP|\n"
            "0410: 51 52 53 54                                       |QRST|\n");
}

TEST(FormatMemoryDumpTest, LineLayout) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t start;
    std::string want;
  };
  // 0x20 and 0x7E print as themselves, while 0x1F, 0x7F, 0x80, 0xFF and 0x00 print as dots. An
  // address of 0x12345 widens its line by one column, and -16 prints as "-010".
  const Case cases[] = {
      {"empty", "", 0x400, ""},
      {"one byte", "\x0E", 0xD020, "D020: 0E                                                |.|\n"},
      {"exactly eight keeps the gap", Bytes(0x30, 8), 0,
       "0000: 30 31 32 33 34 35 36 37                           |01234567|\n"},
      {"nine crosses the gap", Bytes(0x30, 9), 0,
       "0000: 30 31 32 33 34 35 36 37  38                       |012345678|\n"},
      {"seventeen gives a second line of one", Bytes(0x61, 17), 0x10,
       "0010: 61 62 63 64 65 66 67 68  69 6A 6B 6C 6D 6E 6F 70  |abcdefghijklmnop|\n"
       "0020: 71                                                |q|\n"},
      {"printable edges", std::string("\x1F\x20\x7E\x7F\x80\xFF\x00", 7), 0,
       "0000: 1F 20 7E 7F 80 FF 00                              |. ~....|\n"},
      {"address grows beyond four digits", "\x01", 0x12345,
       "12345: 01                                                |.|\n"},
      {"negative start keeps its sign", "\x01", -16,
       "-010: 01                                                |.|\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatMemoryDump(c.bytes, c.start), c.want) << c.name;
  }
}

TEST(FormatMemoryDumpTest, FullLineIsSeventyFourCharacters) {
  const std::string dump = FormatMemoryDump(Bytes(0, 64), 0xC000);
  // 64 bytes make four full lines, each 74 characters plus a newline, hence 75 apart.
  ASSERT_EQ(dump.size(), 4u * 75);
  for (std::size_t line = 0; line < 4; ++line) {
    EXPECT_EQ(dump[line * 75 + 74], '\n') << line;
  }
  EXPECT_EQ(dump.substr(75 * 3, 6), "C030: ");
}

TEST(FormatMemoryDumpTest, AddressesWrapAtTheTopOfTheRange) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::string dump = FormatMemoryDump(Bytes(0, 17), max);
  EXPECT_EQ(dump.substr(0, 18), "7FFFFFFFFFFFFFFF: ");
  // The second line's address is INT64_MAX+16 after wrapping.
  EXPECT_EQ(dump.substr(dump.find('\n') + 1, 19), "-7FFFFFFFFFFFFFF1: ");
}

TEST(HexLowerTest, TwoDigitsPerByte) {
  EXPECT_EQ(HexLower(""), "");
  EXPECT_EQ(HexLower(std::string("\x01\xAB\x00\xFF", 4)), "01ab00ff");
}

}  // namespace
}  // namespace kelvo::api
