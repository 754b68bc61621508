// Ctrl-C in each phase of a transfer: while connecting (the simulator holds its greeting),
// while sending or receiving (the data moves slowly: a throttled simulator, or a shaped link
// into a network namespace), and while waiting for the closing reply (held back). Each row
// checks that kelvo ends at once with 130, leaves no partial or temporary file, and keeps
// the files that were there before: the device's on an upload, the local one on a download.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <gtest/gtest.h>

#include "tests/e2e/harness_session.h"
#include "tests/support/harness.h"
#include "tests/support/slow_link.h"

namespace kelvo::testing {
namespace {

// A program that honours Ctrl-C ends well within this; one that goes on with its transfer
// takes many times longer with these sizes and rates.
constexpr double kPromptly = 5.0;

enum class Phase { kConnecting, kSending, kReceiving, kWaiting };

// What the simulator's trace shows once a phase has been reached.
const char* Marker(Phase phase) {
  switch (phase) {
    case Phase::kConnecting:
      return "kelvo-sim: ftp: connected";
    case Phase::kSending:
    case Phase::kReceiving:
      return "kelvo-sim: ftp: data first bytes";
    case Phase::kWaiting:
      return "kelvo-sim: ftp: data closed";
  }
  return "";
}

// How a row slows the simulator down so that the phase lasts: a hold of the greeting and the
// closing reply, a throttle on the data (a trickle, or a steady stream at the slow link's
// rate), or the shaped link.
enum class Slow { kHold, kThrottle, kStream, kLink };

struct SignalRow {
  const char* name;
  std::vector<std::string> args;
  Phase phase;
  Slow slow;
  std::size_t size;  // of the file moved
  bool upload;       // the file moves from the working folder to the device
  bool existing;     // the target is there before, with other content
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }


const SignalRow kSignalRows[] = {
    {"UploadOverAFile_Connecting", {"fs", "upload", "f.bin", "/USB0/f.bin"},
     Phase::kConnecting, Slow::kHold, 4000, true, true},
    {"UploadOverAFile_Sending", {"fs", "upload", "f.bin", "/USB0/f.bin"}, Phase::kSending,
     Slow::kThrottle, 400'000, true, true},
    {"UploadOverAFile_Waiting", {"fs", "upload", "f.bin", "/USB0/f.bin"}, Phase::kWaiting,
     Slow::kHold, 4000, true, true},
    {"UploadNewFile_Sending", {"fs", "upload", "f.bin", "/USB0/f.bin"}, Phase::kSending,
     Slow::kThrottle, 400'000, true, false},
    {"UploadTree_Sending", {"fs", "upload", "-r", "dir", "/USB0/dir"}, Phase::kSending,
     Slow::kThrottle, 400'000, true, true},
    {"UploadOverAFile_SlowLink", {"fs", "upload", "f.bin", "/USB0/f.bin"}, Phase::kSending,
     Slow::kLink, 24'000'000, true, true},
    {"DownloadOverAFile_Connecting", {"fs", "download", "/USB0/f.bin", "f.bin"},
     Phase::kConnecting, Slow::kHold, 4000, false, true},
    {"DownloadOverAFile_Receiving", {"fs", "download", "/USB0/f.bin", "f.bin"},
     Phase::kReceiving, Slow::kThrottle, 400'000, false, true},
    {"DownloadNewFile_Receiving", {"fs", "download", "/USB0/f.bin", "f.bin"},
     Phase::kReceiving, Slow::kThrottle, 400'000, false, false},
    {"DownloadOverAFile_Waiting", {"fs", "download", "/USB0/f.bin", "f.bin"}, Phase::kWaiting,
     Slow::kHold, 4000, false, true},
    {"DownloadTree_Receiving", {"fs", "download", "-r", "/USB0/dir", "dir"}, Phase::kReceiving,
     Slow::kThrottle, 400'000, false, true},
    {"DownloadNewFile_SlowLink", {"fs", "download", "/USB0/f.bin", "f.bin"}, Phase::kReceiving,
     Slow::kLink, 24'000'000, false, false},
    {"DownloadNewFile_Streaming", {"fs", "download", "/USB0/f.bin", "f.bin"},
     Phase::kReceiving, Slow::kStream, 24'000'000, false, false},
    {"Cp_Receiving", {"fs", "cp", "/USB0/f.bin", "/SD/f.bin"}, Phase::kReceiving,
     Slow::kThrottle, 400'000, false, false},
};

std::vector<std::string> SimArgs(Slow slow) {
  std::vector<std::string> args = {"--trace", "ftp"};
  if (slow == Slow::kHold) args.insert(args.end(), {"--hold", "1500"});
  if (slow == Slow::kThrottle) args.insert(args.end(), {"--throttle", "20000"});
  if (slow == Slow::kStream) args.insert(args.end(), {"--throttle", "2000000"});
  return args;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

bool AllSessionsEnded(const SimProcess& sim) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (;;) {
    const std::string trace = sim.output();
    if (Count(trace, "ftp: connected") == Count(trace, "ftp: disconnected")) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class HarnessSignalsTest : public ::testing::TestWithParam<SignalRow> {};

TEST_P(HarnessSignalsTest, CtrlC) {
  const SignalRow& row = GetParam();
  std::string why_not;
  std::optional<SlowLink> link =
      row.slow == Slow::kLink ? SlowLink::Make(&why_not) : std::nullopt;
  if (row.slow == Slow::kLink) {
    if (!link) GTEST_SKIP() << "no slow link: " << why_not;
    if (!link->delayed()) std::cout << "[ note ] the link is shaped by rate only (no netem)\n";
  }
  HarnessSession session(SimArgs(row.slow), link ? &*link : nullptr);
  const bool tree = row.args[2] == "-r";
  // The file moved, and the one it would replace.
  const std::string moving = Pattern(row.size);
  const std::string kept = Pattern(1000, 9);
  const std::string local = tree ? "dir/f.bin" : "f.bin";
  const std::string device = tree ? "USB0/dir/f.bin" : "USB0/f.bin";
  (row.upload ? session.sandbox.work().WriteFile(local, moving)
              : session.PutDeviceFile(device, moving));
  if (row.existing) {
    (row.upload ? session.PutDeviceFile(device, kept)
                : session.sandbox.work().WriteFile(local, kept));
  }
  const std::map<std::string, std::string> local_before = Tree(session.sandbox.work().path());
  const std::map<std::string, std::string> device_before = session.DeviceFiles();

  const SimProcess& sim = *session.sim;
  const char* marker = Marker(row.phase);
  RunResult run = session.Run(
      row.args, Way::kTerminal,
      {.signal_when = [&] { return sim.Saw(marker); }, .signal = SIGINT});
  ASSERT_GE(run.seconds_after_signal, 0) << "the phase was never reached\n"
                                         << run << "\n" << sim.output();
  EXPECT_EQ(run.status, 130) << run;
  EXPECT_LT(run.seconds_after_signal, kPromptly) << run;
  ExpectClean(run.out, Way::kTerminal, "the terminal");
  // The simulator finishes its side once the connections are gone: it drops an upload that was
  // reset, and keeps one that was closed in order as complete, whatever it holds. (What kelvo
  // wrote before it ended still reaches the simulator from the system's buffers.)
  // A session still busy with bytes from the system's buffers after a while is cut off, as
  // a device that is switched off would cut it.
  if (!AllSessionsEnded(sim)) session.sim->Stop();

  // The side that was written to holds what it held, or (once the closing reply was on
  // its way) the whole new file; never a part, never nothing where a file was.
  const auto local_after = Tree(session.sandbox.work().path());
  const auto device_after = session.DeviceFiles();
  const auto& written_before = row.upload ? device_before : local_before;
  const auto& written_after = row.upload ? device_after : local_after;
  auto complete = written_before;
  complete[row.upload ? device : local] = moving;
  EXPECT_TRUE(written_after == written_before ||
              (row.phase == Phase::kWaiting && written_after == complete))
      << (row.upload ? "device" : "working folder") << " changed: "
      << written_after.size() << " files, " << written_before.size() << " before";
  // And the side read from is untouched.
  EXPECT_TRUE((row.upload ? local_after : device_after) ==
              (row.upload ? local_before : device_before));
}

INSTANTIATE_TEST_SUITE_P(Phases, HarnessSignalsTest, ::testing::ValuesIn(kSignalRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::testing
