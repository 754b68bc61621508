// The progress line of a transfer as a user sees it: drawn in place on a terminal on standard
// error, fitted to its width, gone before the result; never in JSON mode or on a pipe.

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

// What standard error received between carriage returns: each redraw, each clearing.
std::vector<std::string> Pieces(const std::string& err) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t cr = err.find('\r'); cr != std::string::npos; cr = err.find('\r', start)) {
    pieces.push_back(err.substr(start, cr - start));
    start = cr + 1;
  }
  pieces.push_back(err.substr(start));
  return pieces;
}

bool IsProgress(const std::string& piece) { return piece.find('%') != std::string::npos; }

struct ProgressCase {
  const char* name;
  std::vector<std::string> flags;
  bool error_terminal;
  int columns;
  bool shown;
  bool rate_fits;  // the rate and time left fit the width
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class ProgressLineTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLineTest, SlowDownload) {
  const ProgressCase& c = GetParam();
  FakeFTPServer server;
  server.AddDir("/SD");
  const std::string content(12'000, 'p');
  server.AddFile("/SD/slow.bin", content);
  // About 1.2 s: past the half second after which the line shows.
  server.TrickleNextTransfer(1000, std::chrono::milliseconds(100));
  Sandbox sandbox;
  std::vector<std::string> args = {"fs", "download", "/SD/slow.bin", "slow.bin"};
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  RunResult run = sandbox.Run(args, {.env = {{"KELVO_HOST", server.host()},
                                             {"KELVO_FTP_PORT", std::to_string(server.port())}},
                                     .error_terminal = c.error_terminal,
                                     .columns = c.columns});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(sandbox.work().ReadFile("slow.bin"), content);

  if (!c.shown) {
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run;
    return;
  }
  const std::vector<std::string> pieces = Pieces(run.err);
  const auto draws = std::count_if(pieces.begin(), pieces.end(), IsProgress);
  EXPECT_GE(draws, 2) << run;
  bool rate_seen = false;
  for (const std::string& piece : pieces) {
    if (!IsProgress(piece)) continue;
    // A narrow row shortens the name from its front.
    EXPECT_NE(piece.find("slow.bin  "), std::string::npos) << piece;
    EXPECT_NE(piece.find(" / 11.7 KiB  "), std::string::npos) << piece;
    EXPECT_LT(piece.size(), static_cast<std::size_t>(c.columns)) << piece;
    rate_seen = rate_seen || piece.find("/s  ") != std::string::npos;
  }
  EXPECT_EQ(rate_seen, c.rate_fits) << run;
  // The last drawing is covered with spaces, and nothing follows on standard error.
  auto last = std::find_if(pieces.rbegin(), pieces.rend(), IsProgress);
  ASSERT_NE(last, pieces.rend());
  ASSERT_GE(std::distance(pieces.rbegin(), last), 2) << run;
  const std::string& cleared = *(last - 1);
  EXPECT_FALSE(cleared.empty());
  EXPECT_EQ(cleared.find_first_not_of(' '), std::string::npos) << run;
  EXPECT_EQ(pieces.back(), "") << run;
}

const ProgressCase kProgressCases[] = {
    {"Terminal", {}, true, 80, true, true},
    {"NarrowTerminal", {}, true, 40, true, false},
    {"JSON", {"--json"}, true, 80, false, false},
    {"Quiet", {"--quiet"}, true, 80, false, false},
    {"Verbose", {"--verbose"}, true, 80, false, false},
    {"Pipe", {}, false, 80, false, false},
};

INSTANTIATE_TEST_SUITE_P(Streams, ProgressLineTest, ::testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::testing
