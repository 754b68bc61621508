/*
 * Tests the listing parsers with tables of sample lines and with whole listings. Each table row
 * gives one line, whether it should be read, and the entry expected from it. CheckTable sends
 * every row to ParseMlsdLine or ParseListLine, depending on its mlsd flag. The last test covers
 * ParseListing: how it splits lines, that it drops unreadable lines, and that "." and ".." are
 * kept.
 */
#include "internal/ftp/listing.h"

#include <gtest/gtest.h>

namespace kelvo::ftp {
namespace {

// One table row. The name, size and type are compared only when readable is true, so unreadable
// rows leave them empty or zero.
struct Case {
  std::string line;
  bool readable;
  std::string name;
  std::uint64_t size;
  EntryType type;
};

void CheckTable(const std::vector<Case>& cases, bool mlsd) {
  for (const Case& c : cases) {
    std::optional<Entry> entry = mlsd ? ParseMlsdLine(c.line) : ParseListLine(c.line);
    if (!c.readable) {
      // The streamed message is evaluated only when the expectation fails, so entry->name is read
      // only when a value was wrongly returned.
      EXPECT_FALSE(entry) << "read \"" << c.line << "\" as " << entry->name;
      continue;
    }
    // ASSERT_TRUE returns from CheckTable when the entry is missing. The comparisons below
    // therefore never touch an empty optional, and later rows go unchecked after such a failure.
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ(entry->name, c.name) << c.line;
    EXPECT_EQ(entry->size, c.size) << c.line;
    EXPECT_EQ(entry->type, c.type) << c.line;
  }
}

// The rows cover several rules: fact names match without regard to case, cdir and pdir count as
// kDir, OS.unix=slink counts as kLink and other types as kOther, a missing type gives kFile and a
// missing size gives 0. The refused rows have a non-numeric size, a fact without "=", or an empty
// name after "; ".
TEST(ParseMlsdLineTest, Table) {
  using enum EntryType;
  CheckTable(
      {
          {"type=file;size=1234;modify=20240101120000; game.prg", true, "game.prg", 1234, kFile},
          {"type=dir;size=0;modify=20240101120000; games", true, "games", 0, kDir},
          {"Type=DIR;Size=4096; Upper Case Facts", true, "Upper Case Facts", 4096, kDir},
          {"type=cdir;sizd=4096; .", true, ".", 4096, kDir},
          {"type=pdir; ..", true, "..", 0, kDir},
          {"type=OS.unix=slink:/target;size=7; link", true, "link", 7, kLink},
          {"type=OS.unix=chr-13/29; tty", true, "tty", 0, kOther},
          // The name runs from the first "; " to the end, spaces and semicolons included.
          {"type=file;size=5; name; with  spaces ", true, "name; with  spaces ", 5, kFile},
          {"size=9; no type", true, "no type", 9, kFile},
          {" bare name", true, "bare name", 0, kFile},
          {"type=file;size=abc; bad size", false, "", 0, kFile},
          {"type=file;size=1;nofact; broken fact", false, "", 0, kFile},
          {"type=file;size=1;", false, "", 0, kFile},
          {"type=file;size=1; ", false, "", 0, kFile},
          {"just text", false, "", 0, kFile},
      },
      true);
}

// The readable rows find the name after the date and time group that follows the size. That is why
// "Jan 1 12:00 x" stays whole. The size 1099511627776 is 2^40, which is more than 32 bits can
// hold.
TEST(ParseListLineTest, UnixForms) {
  using enum EntryType;
  CheckTable(
      {
          // vsftpd
          {"-rw-r--r--    1 ftp      ftp       5242880 Jan 02 12:34 big.d81", true, "big.d81",
           5242880, kFile},
          {"drwxr-xr-x    2 ftp      ftp          4096 Dec 31  2023 games", true, "games", 4096,
           kDir},
          // Symbolic links count as their own kind; the target is not part of the name.
          {"lrwxrwxrwx    1 ftp      ftp            11 Mar  5 09:00 latest -> games/a.prg", true,
           "latest", 11, kLink},
          // Names keep their inner spaces.
          {"-rw-r--r--   1 user group 12 Feb 29 2024 my  game .prg", true, "my  game .prg", 12,
           kFile},
          // No group column, and no link count.
          {"-rw-rw-rw-   1 user  174848 Jan  1  1980 disk.d64", true, "disk.d64", 174848, kFile},
          {"-rw-rw-rw- owner 99 Aug 10 10:10 nolinks.prg", true, "nolinks.prg", 99, kFile},
          // A device: "major, minor" stands where the size would.
          {"crw-rw-rw-    1 root     root       1,   3 Jan  1 12:00 null", true, "null", 0, kOther},
          {"brw-rw----    1 root     disk     8,0 Jan  1 12:00 sda", true, "sda", 0, kOther},
          // Extended attribute marker after the mode.
          {"-rw-r--r--+   1 ftp ftp 3 Jan  1 12:00 acl.txt", true, "acl.txt", 3, kFile},
          // A month-like word in the name does not move the anchor.
          {"-rw-r--r-- 1 ftp ftp 3 Jan  1 12:00 Jan 1 12:00 x", true, "Jan 1 12:00 x", 3, kFile},
          {"-rw-r--r-- 1 ftp ftp 1099511627776 Jan  1 12:00 huge.bin", true, "huge.bin",
           1099511627776ULL, kFile},
          {"total 12", false, "", 0, kFile},
          {"-rw-r--r-- 1 ftp ftp 3 Jan  1 12:00", false, "", 0, kFile},
          {"-rw-r--r-- 1 ftp ftp x Jan  1 12:00 nosize", false, "", 0, kFile},
          {"?rw-r--r-- 1 ftp ftp 3 Jan  1 12:00 oddmode", false, "", 0, kFile},
      },
      false);
}

// The DOS rows accept two- or four-digit years, and 12-hour (AM/PM) or 24-hour times. "<DIR>"
// yields kDir with size 0, and commas are dropped, so "1,048,576" reads as 1048576. The refused
// rows lack a name, lack a time, or put the year first.
TEST(ParseListLineTest, DosForms) {
  using enum EntryType;
  CheckTable(
      {
          {"01-16-02  11:14AM       <DIR>          epsgroup", true, "epsgroup", 0, kDir},
          {"06-05-02  04:45PM                 1234 readme.txt", true, "readme.txt", 1234, kFile},
          {"10-18-2020  18:26               <DIR> with space dir", true, "with space dir", 0, kDir},
          {"10-18-2020  18:26          1,048,576 commas.bin", true, "commas.bin", 1048576, kFile},
          {"10-18-2020  18:26          12", false, "", 0, kFile},
          {"10-18-2020  noon      12 x", false, "", 0, kFile},
          {"2020-10-18  18:26      12 x", false, "", 0, kFile},
      },
      false);
}

// Six lines with mixed "\r\n" and "\n" endings, the last with no ending at all. "garbage" and the
// empty line are dropped, leaving four entries.
TEST(ParseListingTest, SplitsLinesSkipsUnreadableAndFiltersNothing) {
  std::string mlsd =
      "type=cdir;size=0; .\r\n"
      "type=pdir;size=0; ..\r\n"
      "garbage\r\n"
      "\r\n"
      "type=file;size=3; a.prg\n"
      "type=dir;size=0; sub";
  std::vector<Entry> entries = ParseListing(mlsd, true);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  EXPECT_EQ(entries[2].name, "a.prg");
  EXPECT_EQ(entries[2].size, 3u);
  EXPECT_EQ(entries[3].name, "sub");
  EXPECT_EQ(entries[3].type, EntryType::kDir);

  // The same text read as LIST: no line is in a LIST form.
  EXPECT_TRUE(ParseListing(mlsd, false).empty());

  // The "total 8" line is not an entry and is skipped, while the "." directory is kept.
  std::string list =
      "total 8\r\n"
      "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 .\r\n"
      "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.prg\r\n";
  entries = ParseListing(list, false);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "a.prg");
  // Empty data yields no entries and no error.
  EXPECT_TRUE(ParseListing("", true).empty());
}

}  // namespace
}  // namespace kelvo::ftp
