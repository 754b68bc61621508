// kelvo against kelvo-sim at its limit of four FTP sessions: a login turned away is tried
// again and goes through once a place is free; a device busy throughout is reported in its
// own words.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

// One FTP session held open without a word after the greeting; closed when it goes.
class HeldSession {
 public:
  explicit HeldSession(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return;
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);  // the greeting: the place is taken
    greeting_ = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }
  ~HeldSession() { Close(); }
  HeldSession(const HeldSession&) = delete;
  HeldSession& operator=(const HeldSession&) = delete;

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& greeting() const { return greeting_; }

 private:
  int fd_ = -1;
  std::string greeting_;
};

class FTPBusyDeviceTest : public ::testing::Test {
 protected:
  FTPBusyDeviceTest() : sim_(KELVO_SIM_BINARY, {}) {
    for (int i = 0; i < 4; ++i) held_.push_back(std::make_unique<HeldSession>(sim_.ftp_port()));
  }

  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    options.env["KELVO_HOST"] = "127.0.0.1";
    options.env["KELVO_PORT"] = std::to_string(sim_.http_port());
    options.env["KELVO_FTP_PORT"] = std::to_string(sim_.ftp_port());
    return sandbox_.Run(args, options);
  }

  SimProcess sim_;
  Sandbox sandbox_;
  std::vector<std::unique_ptr<HeldSession>> held_;
};

TEST_F(FTPBusyDeviceTest, ALoginTurnedAwayGoesThroughOnceAPlaceIsFree) {
  for (const auto& session : held_)
    ASSERT_TRUE(session->greeting().starts_with("220")) << session->greeting();
  // One place comes free a moment after kelvo started, well within its pauses.
  const auto started = std::chrono::steady_clock::now();
  RunOptions options;
  options.signal_when = [&] {
    if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(300)) {
      held_[0]->Close();
    }
    return false;
  };
  RunResult run = Run({"fs", "mkdir", "/USB0/made"}, options);
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("Directory created"), std::string::npos) << run;
}

TEST_F(FTPBusyDeviceTest, ADeviceBusyThroughoutIsReportedInItsOwnWords) {
  RunResult run = Run({"fs", "ls", "/"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("FTP dial failed: 421 Too many FTP connections, try again later.; "
                         "still busy after 6 tries in 4.8s"),
            std::string::npos)
      << run;
}

}  // namespace
}  // namespace kelvo::testing
