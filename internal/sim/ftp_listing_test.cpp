/*
 * Checks FTPListLine and FTPFactsLine against exact lines for four entries: a file from earlier in
 * now's year, a folder from an earlier year, a file from the next year, and a 70-character name.
 * The LIST line and the MLSD line of each entry are then parsed back with the client's parsers, to
 * show that name, size and kind survive the round trip. A last case covers the current-folder form
 * of MLST.
 */
#include "internal/sim/ftp_listing.h"

#include <gtest/gtest.h>

#include "internal/ftp/listing.h"

namespace kelvo::sim {
namespace {

using namespace std::chrono;

// A UTC time point to the second, so expected stamps such as 20240305140709 follow directly from
// the arguments.
sys_seconds TimeAt(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(FTPListing, LinesInEachForm) {
  // A fixed now makes the choice between time and year stable. 2024 entries show a time; 2019 and
  // 2025 show a year.
  const system_clock::time_point now = TimeAt(2024, 6, 15, 12, 0, 0);
  const std::string long_name(70, 'n');
  struct Case {
    StorageEntry entry;
    std::string list, facts, mlst;
  };
  for (const Case& c : std::vector<Case>{
           {{"game.prg", false, 1234, TimeAt(2024, 3, 5, 14, 7, 9)},
            "-rw-rw-rw-   1 user     ftp         1234 Mar  5 14:07 game.prg",
            "type=file;size=1234;modify=20240305140709; game.prg",
            "type=file;size=1234;modify=20240305140709; game.prg"},
           // Another year: the year instead of the time; a folder has no size in MLST.
           {{"old dir", true, 0, TimeAt(2019, 12, 31, 23, 59, 59)},
            "drw-rw-rw-   1 user     ftp            0 Dec 31  2019 old dir",
            "type=dir;size=0;modify=20191231235959; old dir",
            "type=dir;modify=20191231235959; old dir"},
           {{"later.d64", false, 174848, TimeAt(2025, 1, 1, 0, 0, 0)},
            "-rw-rw-rw-   1 user     ftp       174848 Jan  1  2025 later.d64",
            "type=file;size=174848;modify=20250101000000; later.d64",
            "type=file;size=174848;modify=20250101000000; later.d64"},
           // Listings cut names at 63 characters; MLST names what was asked for.
           {{long_name, false, 1, TimeAt(2024, 12, 24, 8, 5, 0)},
            "-rw-rw-rw-   1 user     ftp            1 Dec 24 08:05 " + long_name.substr(0, 63),
            "type=file;size=1;modify=20241224080500; " + long_name.substr(0, 63),
            "type=file;size=1;modify=20241224080500; " + long_name},
       }) {
    // The facts line is checked in MLSD form (the default) and in MLST form, which differ only for
    // the folder (no size) and the long name (not cut).
    EXPECT_EQ(FTPListLine(c.entry, now), c.list);
    EXPECT_EQ(FTPFactsLine(c.entry, c.entry.name), c.facts);
    EXPECT_EQ(FTPFactsLine(c.entry, c.entry.name, Facts::kMlst), c.mlst);
    // kelvo's own client reads both forms back to the same entry.
    for (bool mlsd : {false, true}) {
      std::optional<ftp::Entry> read =
          mlsd ? ftp::ParseMlsdLine(c.facts) : ftp::ParseListLine(c.list);
      ASSERT_TRUE(read) << (mlsd ? c.facts : c.list);
      // The parsed name is compared with the first 63 characters, since both listing forms cut the
      // 70-character name there.
      EXPECT_EQ(read->name, c.entry.name.substr(0, 63));
      EXPECT_EQ(read->size, c.entry.size);
      EXPECT_EQ(read->type, c.entry.is_dir ? ftp::EntryType::kDir : ftp::EntryType::kFile);
    }
  }
  // The entry's own name is empty here, so the shown name can only have come from the argument.
  EXPECT_EQ(FTPFactsLine({"", true, 0, TimeAt(2024, 1, 2, 3, 4, 5)}, "/USB0", Facts::kMlstCurrent),
            "type=cdir;modify=20240102030405; /USB0");
}

}  // namespace
}  // namespace kelvo::sim
