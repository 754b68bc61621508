// Every transfer tells the client's observer what it moves: the REST upload bodies and the
// FTP stores and retrieves, on success and on failure alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::api {
namespace {

using kelvo::testing::FakeFTPServer;
using kelvo::testing::TestDevice;

// What the observer was told, in order; the running totals are checked as they come.
class Recorder : public TransferObserver {
 public:
  // Only the file count goes into the log; the job's total size is not checked by these cases.
  void JobStarted(int file_count, std::optional<std::uint64_t>) override {
    events.push_back(fmt::format("job {}", file_count));
  }
  // Resetting `last` makes each file's running totals start again from zero, so the strict growth
  // check in Moved is per file; an unknown size is logged as "?".
  void FileStarted(std::string_view name, std::optional<std::uint64_t> size) override {
    events.push_back(fmt::format("start {} {}", name, size ? std::to_string(*size) : "?"));
    last = 0;
  }
  // Moves are counted rather than logged, because their number depends on buffer sizes;
  // FileReport::Add skips empty pieces, so each total reported must be strictly larger than the
  // one before.
  void Moved(std::uint64_t bytes_so_far) override {
    EXPECT_GT(bytes_so_far, last) << "running totals only grow";
    last = bytes_so_far;
    ++moves;
  }
  // The last running total is logged, so "finish after 2500000" shows that every byte of the file
  // was reported before the finish.
  void FileFinished() override { events.push_back(fmt::format("finish after {}", last)); }

  std::vector<std::string> events;
  std::uint64_t last = 0;
  int moves = 0;
};

constexpr std::size_t kSize = 2'500'000;  // several pieces of every transfer's buffer

// One transfer to run: `run` gets the client, the local file and the scratch directory, and
// reports success; `want` is the expected log, where "{file}" stands for the local path.
struct ReportCase {
  const char* name;
  std::function<bool(Client&, const std::string& local_file, const std::string& scratch)> run;
  std::vector<std::string> want;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class TransferReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TransferReportTest, ObserverHearsStartMovesAndFinish) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("disk.d64", std::string(kSize, 'd'));
  FakeFTPServer server;
  server.AddDir("/SD");
  server.AddFile("/SD/big.bin", std::string(kSize, 'b'));
  TestDevice device;
  // REST calls go to the test device and FTP calls go to the fake server, so one client can run
  // every case in the table.
  Client client = NewClient(device.host(), device.port(), false);
  client.FTPHost = server.host();
  client.FTPPort = server.port();
  auto recorder = std::make_shared<Recorder>();
  client.Observer = recorder;

  EXPECT_TRUE(GetParam().run(client, file, scratch.path()));
  std::vector<std::string> want = GetParam().want;
  // The scratch path is only known once the test runs, so the "{file}" marker (6 characters) is
  // replaced here.
  for (std::string& line : want) {
    if (const std::size_t at = line.find("{file}"); at != std::string::npos) {
      line.replace(at, 6, file);
    }
  }
  EXPECT_EQ(recorder->events, want);
  // The event log does not hold moves, so this checks separately that at least one running total
  // was reported.
  EXPECT_GE(recorder->moves, 1);
}

// The REST upload is refused past 16 MiB, so its case sends less than an FTP one could.
const ReportCase kReportCases[] = {
    {"RESTUpload",
     [](Client& c, const std::string& file, const std::string&) {
       // A REST upload reports the local path as the file's name, while the FTP cases report the
       // remote path.
       return c.DrivesMountUpload("8", file, "d64", "").has_value();
     },
     {"start {file} 2500000", "finish after 2500000"}},
    {"FTPUpload",
     [](Client& c, const std::string& file, const std::string&) {
       return c.FTPUpload(file, "/SD/disk.d64").has_value();
     },
     {"start /SD/disk.d64 2500000", "finish after 2500000"}},
    {"FTPDownload",
     [](Client& c, const std::string&, const std::string& dir) {
       return c.FTPDownload("/SD/big.bin", dir + "/big.bin").has_value();
     },
     {"start /SD/big.bin 2500000", "finish after 2500000"}},
};

// Each instance is named after its case, for example Transfers/TransferReportTest.FTPDownload/0.
INSTANTIATE_TEST_SUITE_P(Transfers, TransferReportTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferReportFailureTest, AFailedTransferStillFinishes) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("a.bin", std::string(kSize, 'a'));
  FakeFTPServer server;
  server.AddDir("/SD");
  server.AddFile("/SD/b.bin", std::string(kSize, 'b'));
  // Only FTP transfers run in this test, so the REST port given here is never contacted.
  Client client = NewClient(server.host(), 80, false);
  client.FTPPort = server.port();
  auto recorder = std::make_shared<Recorder>();
  client.Observer = recorder;

  // The server breaks off the next data transfer, so the download fails partway; the report must
  // still end with a finish whose total is short of the file's size.
  server.DropNextTransfer(1000);
  EXPECT_FALSE(client.FTPDownload("/SD/b.bin", scratch.path() + "/b.bin"));
  ASSERT_EQ(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[0], "start /SD/b.bin 2500000");
  // Where the transfer breaks varies, so only the prefix of the finish line is compared.
  EXPECT_TRUE(recorder->events[1].starts_with("finish after ")) << recorder->events[1];
  EXPECT_LT(recorder->last, kSize);

  recorder->events.clear();
  // Every byte is sent, and only the closing reply refuses the store; the upload therefore fails,
  // yet its finish shows the full 2500000 bytes.
  server.ScriptClosingReply("STOR", "452 Requested action not taken.");
  EXPECT_FALSE(client.FTPUpload(file, "/SD/a.bin"));
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"start /SD/a.bin 2500000", "finish after 2500000"}));
}

}  // namespace
}  // namespace kelvo::api
