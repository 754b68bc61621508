/*
 * Checks the size, rate and duration formats and ProgressText on fixed states. It then drives a
 * ProgressLine through a fake terminal of 60 columns, with a clock the test moves by hand,
 * recording every write. The line tests depend on the half-second delay before the first draw, the
 * tenth of a second between redraws, and the columns kept free for an echoed "^C".
 */
#include "internal/output/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/output/utf8.h"

namespace kelvo::output {
namespace {

using std::chrono::milliseconds;

TEST(ProgressFormatTest, Sizes) {
  const struct {
    std::uint64_t bytes;
    const char* want;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {99 * 1024 + 1000, "100 KiB"},  // 99.98 rounds up: no "100.0"
      {16 * 1024 * 1024, "16.0 MiB"},
      {15'990'000, "15.2 MiB"},
      {256ULL << 20, "256 MiB"},
      {(1ULL << 30) - 1, "1024 MiB"},
      {2ULL << 30, "2.0 GiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  // (1<<30)-1 bytes is 1023.999 MiB, still below 1024, so the unit stays MiB; it rounds to 1024
  // and so drops its decimal.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSize(c.bytes), c.want) << c.bytes;
  }
}

TEST(ProgressFormatTest, Rates) {
  const struct {
    double rate;
    const char* want;
  } cases[] = {
      {0, "0 B/s"},
      {-5, "0 B/s"},
      {0.4, "0 B/s"},
      {512, "512 B/s"},
      {11.5 * 1024 * 1024, "11.5 MiB/s"},
      {1e300, "15.6 EiB/s"},  // capped below the largest count of bytes
  };
  // 0.4 truncates to 0 bytes. 1e300 is capped at 1.8e19 bytes, which is 15.6 EiB.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRate(c.rate), c.want) << c.rate;
  }
}

TEST(ProgressFormatTest, Durations) {
  const struct {
    long long seconds;
    const char* want;
  } cases[] = {
      {-3, "0:00"},         {0, "0:00"},       {7, "0:07"},
      {59, "0:59"},         {60, "1:00"},      {754, "12:34"},
      {3600, "1:00:00"},    {3723, "1:02:03"}, {99 * 3600 + 3599, "99:59:59"},
      {100 * 3600, ">99h"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(std::chrono::seconds(c.seconds)), c.want) << c.seconds;
  }
}

// 2 MiB of 8 MiB in one second gives 25% and 2.0 MiB/s; the 6 MiB left take 3 seconds at that
// rate, hence "0:03 left".
ProgressState Halfway(std::string name) {
  ProgressState state;
  state.name = std::move(name);
  state.done = 2 << 20;
  state.total = 8 << 20;
  state.elapsed = milliseconds(1000);
  return state;
}

TEST(ProgressTextTest, PartsAndFitting) {
  ProgressState job = Halfway("disk.d64");
  job.file_number = 3;
  job.file_count = 12;
  ProgressState unknown = Halfway("-");
  unknown.total.reset();
  ProgressState empty = Halfway("empty.prg");
  empty.done = 0;
  empty.total = 0;
  ProgressState stalled = Halfway("slow.prg");
  stalled.done = 0;
  const std::string long_name = "a-very-long-folder-name/and-a-long-file-name.d64";
  const struct {
    const char* label;
    ProgressState state;
    std::size_t width;
    const char* want;
  } cases[] = {
      {"all parts", Halfway("disk.d64"), 79,
       "disk.d64  2.0 MiB / 8.0 MiB  25%  2.0 MiB/s  0:03 left"},
      {"job", job, 79, "file 3 of 12  disk.d64  2.0 MiB / 8.0 MiB  25%  2.0 MiB/s  0:03 left"},
      {"size unknown", unknown, 79, "-  2.0 MiB  2.0 MiB/s"},
      {"empty file", empty, 79, "empty.prg  0 B / 0 B  100%"},
      {"nothing moved yet", stalled, 79, "slow.prg  0 B / 8.0 MiB  0%"},
      {"name shortened from its front", Halfway(long_name), 60,
       "…file-name.d64  2.0 MiB / 8.0 MiB  25%  2.0 MiB/s  0:03 left"},
      {"time left goes first", Halfway(long_name), 50,
       "…-file-name.d64  2.0 MiB / 8.0 MiB  25%  2.0 MiB/s"},
      {"then the rate", Halfway(long_name), 40, "…g-file-name.d64  2.0 MiB / 8.0 MiB  25%"},
      {"then the file count", job, 36, "disk.d64  2.0 MiB / 8.0 MiB  25%"},
      {"then the name is cut below its shortest", Halfway(long_name), 30,
       "…e.d64  2.0 MiB / 8.0 MiB  25%"},
      {"then the line is cut", Halfway(long_name), 20, "…le-name.d64  2.0 Mi"},
      {"controls escaped", Halfway("a\x1b[2Jb"), 79,
       "a\\x1b[2Jb  2.0 MiB / 8.0 MiB  25%  2.0 MiB/s  0:03 left"},
      {"characters, not bytes", Halfway("ÄÖÜäöüßéèêëï-long-name.prg"), 45,
       "…ßéèêëï-long-name.prg  2.0 MiB / 8.0 MiB  25%"},
  };
  // At 30 columns, with the time left and the rate dropped, the fixed part is 24 columns, leaving
  // 6 for the name, below its shortest of 12. The fallback then fits the name into 30 - 22 - 2 = 6
  // columns as "…e.d64". At 20 columns even 22 + 4 does not fit, so the name gets 12 characters
  // and the whole line is cut to 20.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string line = ProgressText(c.state, c.width);
    EXPECT_EQ(line, c.want);
    EXPECT_LE(CharCount(line), c.width);
  }
}

// A terminal of 60 columns and a clock the test moves.
class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLineTest()
      : line_(ProgressTerminal{[this](std::string_view text) { writes_.emplace_back(text); },
                               [] { return 60; }, [this] { return now_; }}) {}

  void Advance(int ms) { now_ += milliseconds(ms); }

  std::chrono::steady_clock::time_point now_{};
  std::vector<std::string> writes_;
  // Declared last, line_ is built after the clock and the write log its lambdas use, and destroyed
  // before them. Its destructor clears the line and may still write.
  ProgressLine line_;
};

std::string Blank(std::size_t count) { return "\r" + std::string(count, ' ') + "\r"; }

TEST_F(ProgressLineTest, ShowsAfterHalfASecondAtMostTenTimesASecond) {
  line_.FileStarted("game.prg", 1000);
  for (int i = 1; i <= 10; ++i) {
    Advance(40);
    line_.Moved(i * 10);  // 400 ms: too early
  }
  EXPECT_TRUE(writes_.empty());
  // At 500 ms the show time is reached. 500 bytes in half a second is 1000 B/s, and the 500 bytes
  // left take 0.5 s, rounded up to "0:01".
  Advance(100);
  line_.Moved(500);
  ASSERT_EQ(writes_.size(), 1u);
  EXPECT_EQ(writes_[0], "\rgame.prg  500 B / 1000 B  50%  1000 B/s  0:01 left");
  Advance(50);
  line_.Moved(600);
  EXPECT_EQ(writes_.size(), 1u);  // within a tenth of a second of the last
  // At 600 ms, 100 ms after the last draw, it redraws. 700 bytes in 0.6 s is about 1167 B/s, shown
  // as "1.1 KiB/s".
  Advance(50);
  line_.Moved(700);
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_EQ(writes_[1], "\rgame.prg  700 B / 1000 B  70%  1.1 KiB/s  0:01 left");
  line_.FileFinished();
  ASSERT_EQ(writes_.size(), 3u);
  EXPECT_EQ(writes_[2], Blank(53));
  line_.Clear();  // nothing shows any more: nothing to write
  EXPECT_EQ(writes_.size(), 3u);
}

TEST_F(ProgressLineTest, QuickTransferDrawsNothing) {
  line_.FileStarted("quick.prg", 100);
  Advance(300);
  line_.Moved(100);
  // 300 ms is before the show time, so nothing was drawn and FileFinished has nothing to clear.
  line_.FileFinished();
  EXPECT_TRUE(writes_.empty());
}

// The line stays between the files of a job, the next name replaces the last at once, and
// spaces cover what a longer line before left.
TEST_F(ProgressLineTest, JobCountsFilesAndKeepsTheLineBetweenThem) {
  line_.JobStarted(2, 2000);
  line_.FileStarted("first.prg", 1000);
  // At 600 ms, 1000 bytes in 0.6 s is 1.6 KiB/s, and with the file done no time left shows.
  // FileFinished keeps the line, since file 1 of 2 is not the last.
  Advance(600);
  line_.Moved(1000);
  line_.FileFinished();
  line_.FileStarted("b.prg", 1000);
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_EQ(writes_[0], "\rfile 1 of 2  first.prg  1000 B / 1000 B  100%  1.6 KiB/s");
  const std::string second = "\rfile 2 of 2  b.prg  0 B / 1000 B  0%";
  // The next file's line is drawn at once despite the redraw gap. It is 20 characters shorter than
  // the 56 before, so spaces cover the rest and a second return redraws it.
  EXPECT_EQ(writes_[1], second + std::string(20, ' ') + second);
  line_.FileFinished();
  ASSERT_EQ(writes_.size(), 3u);
  EXPECT_EQ(writes_[2], Blank(38));
}

// Ctrl-C makes the terminal echo "^C" after the line: it must still fit on the row, or the
// row wraps and the clearing misses the line; the clearing covers it too.
TEST_F(ProgressLineTest, LeavesRoomForTheEchoedInterrupt) {
  // The name is long enough for the fitted line to fill the whole width: 60 columns, less the last
  // one and two for the echo, leave 57. Clear then blanks 57 + 2 = 59.
  line_.FileStarted("a-very-long-folder-name/and-a-long-file-name-that-fills.d64", 8 << 20);
  Advance(600);
  line_.Moved(2 << 20);
  ASSERT_EQ(writes_.size(), 1u);
  const std::size_t drawn = CharCount(writes_[0]) - 1;  // less the carriage return
  EXPECT_EQ(drawn, 57u);  // 60 columns: the last one and two for "^C" stay free
  line_.Clear();
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_EQ(writes_[1], Blank(59));
}

}  // namespace
}  // namespace kelvo::output
