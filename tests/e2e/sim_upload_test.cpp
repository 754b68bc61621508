// Uploads over a file already on kelvo-sim, interrupted by a signal before and after the
// first bytes went: the device keeps its old file whole, and nothing else is left behind.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sim_session.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every entry below `root`, relative, sorted.
std::vector<std::string> HostTree(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(entry.path().lexically_relative(root).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct EarlyStop {
  const char* name;
  std::size_t bytes;  // sent on standard input before the signal; it stays open after them
};

void PrintTo(const EarlyStop& stop, std::ostream* os) { *os << stop.name; }

class SimUploadStopTest : public ::testing::TestWithParam<EarlyStop> {};

TEST_P(SimUploadStopTest, TheOldFileStaysWhole) {
  SimSession session;
  const fs::path storage = session.sim.storage();
  const std::string old(200000, 'o');
  {
    // The old file is written straight into the simulator's storage on the host: 200000 bytes of
    // 'o'.
    std::ofstream out(storage / "USB0" / "game.prg", std::ios::binary);
    out << old;
  }
  // The tree taken now is what must remain after the interrupted upload.
  const std::vector<std::string> before = HostTree(storage);

  const auto started = std::chrono::steady_clock::now();
  const fs::path staging = storage / ".kelvo-sim-uploads";
  const std::size_t bytes = GetParam().bytes;
  RunOptions options;
  options.env = {{"KELVO_HOST", "127.0.0.1"},
                 {"KELVO_PORT", std::to_string(session.sim.http_port())},
                 {"KELVO_FTP_PORT", std::to_string(session.sim.ftp_port())}};
  // kelvo uploads from standard input, which gets `bytes` bytes and then stays open, so the upload
  // waits for more until the signal arrives.
  options.stdin_text = std::string(bytes, 'n');
  options.signal = SIGINT;
  // With no data, SIGINT comes after one second. Otherwise it comes once a file in the staging
  // folder has reached `bytes` bytes. The error_code overloads make a missing staging folder read
  // as empty instead of throwing.
  options.signal_when = [&] {
    if (bytes == 0) return std::chrono::steady_clock::now() - started > std::chrono::seconds(1);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(staging, ec)) {
      if (fs::file_size(entry.path(), ec) >= bytes) return true;
    }
    return false;
  };
  RunResult run = session.sandbox.Run({"fs", "upload", "-", "/USB0/game.prg"}, options);
  // The expected status is 130, which is 128 plus SIGINT's number 2.
  EXPECT_EQ(run.status, 130) << run;
  EXPECT_NE(run.err.find("interrupted; /USB0/game.prg on the device was left as it was"),
            std::string::npos)
      << run;
  EXPECT_TRUE(ReadHostFile(storage / "USB0" / "game.prg") == old);
  // An equal tree shows that the staged part was removed.
  EXPECT_EQ(HostTree(storage), before);
  RunResult listing = session.Run({"fs", "ls", "/USB0"});
  EXPECT_NE(listing.out.find("200000"), std::string::npos) << listing;
  // The device still lists the 200000-byte file, and no entry named with kelvo- is left over.
  EXPECT_EQ(listing.out.find("kelvo-"), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(Phases, SimUploadStopTest,
                         ::testing::Values(EarlyStop{"BeforeAnyData", 0},
                                           EarlyStop{"AfterSomeData", 70000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::testing
