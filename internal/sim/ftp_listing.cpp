/*
 * Turns one StorageEntry into a line of a LIST or MLSD/MLST listing. Both formatters split the
 * entry's modification time into UTC calendar fields through ToCivil. FTPListLine compares the
 * entry's year with the year of `now` to choose between a time of day and a year. FTPFactsLine
 * writes a fixed-width modify stamp, and its Facts argument decides the type word, whether a size
 * appears and whether the name is cut.
 */
#include "internal/sim/ftp_listing.h"

#include <array>

#include <fmt/format.h>

namespace kelvo::sim {
namespace {

using std::chrono::system_clock;

// Calendar fields of a system_clock time, whose epoch is UTC, so no time zone enters.
struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
};

Civil ToCivil(system_clock::time_point when) {
  // floor rather than truncation keeps times before 1970 on the right day: one second before the
  // epoch gives 1969-12-31 and 23:59:59, not a negative time of day.
  auto day = std::chrono::floor<std::chrono::days>(when);
  std::chrono::year_month_day date(day);
  std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(when - day));
  return Civil{static_cast<int>(date.year()),
               static_cast<unsigned>(date.month()),
               static_cast<unsigned>(date.day()),
               static_cast<unsigned>(time.hours().count()),
               static_cast<unsigned>(time.minutes().count()),
               static_cast<unsigned>(time.seconds().count())};
}

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FTPListLine(const StorageEntry& entry, system_clock::time_point now) {
  Civil c = ToCivil(entry.modified);
  // Only the year is compared, so a date later in the same year still shows a time. With now in
  // June 2024, 24 Dec 2024 08:05 gives "08:05", while 1 Jan 2025 gives " 2025"; the leading space
  // makes the year five wide, like "14:07".
  std::string when = c.year == ToCivil(now).year ? fmt::format("{:02}:{:02}", c.hour, c.minute)
                                                 : fmt::format(" {:04}", c.year);
  return fmt::format("{}   1 user     ftp  {:>11} {} {:>2} {} {}",
                     entry.is_dir ? "drw-rw-rw-" : "-rw-rw-rw-", entry.size, kMonths[c.month - 1],
                     c.day, when, entry.name.substr(0, kMaxListedName));
}

std::string FTPFactsLine(const StorageEntry& entry, const std::string& name, Facts facts) {
  Civil c = ToCivil(entry.modified);
  std::string type = entry.is_dir ? "dir" : "file";
  if (facts == Facts::kMlstCurrent) type = "cdir";
  std::string size =
      facts == Facts::kMlsd || !entry.is_dir ? fmt::format("size={};", entry.size) : std::string();
  // MLST repeats the argument whole; only MLSD names are cut to kMaxListedName.
  std::string shown = facts == Facts::kMlsd ? name.substr(0, kMaxListedName) : name;
  return fmt::format("type={};{}modify={:04}{:02}{:02}{:02}{:02}{:02}; {}", type, size, c.year,
                     c.month, c.day, c.hour, c.minute, c.second, shown);
}

}  // namespace kelvo::sim
