// Standard output that cannot take the output: a full device is an error reported on
// standard error; a reader that has gone away ends the run without a word.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

const char kOneDrive[] = R"({"drives": [{"a": {"enabled": true, "bus_id": 8}}], "errors": []})";

struct StdoutCase {
  const char* name;
  std::vector<std::string> args;
};

// The commands' own output through the formatter and the parser's help alike.
const StdoutCase kStdoutCases[] = {
    {"JsonList", {"--json", "drives", "list"}},
    {"TextList", {"drives", "list"}},
    {"Version", {"version"}},
    {"Help", {"--help"}},
};

void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

class StdoutFailureTest : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(StdoutFailureTest, FullDeviceIsAnError) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives", Reply::JSON(kOneDrive));
  std::vector<std::string> args = {
      "-c",     "exec \"$0\" \"$@\" > /dev/full",     KELVO_BINARY, "--host", session.device.host(),
      "--port", std::to_string(session.device.port())};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult run =
      RunProgram("/bin/sh", args, session.sandbox.work().path(),
                 {{"HOME", session.sandbox.home().path()}, {"PATH", "/usr/bin:/bin"}}, false, "");
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "Error: write to standard output: No space left on device\n");
}

// Runs kelvo with standard output on a pipe whose reading end is already closed, so that
// its first write meets the gone reader whatever the timing. Standard error is captured.
RunResult RunIntoClosedPipe(const DeviceSession& session, const std::vector<std::string>& args) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  close(fds[0]);
  const std::string err_path = session.sandbox.work().Join("stderr.txt");
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> full = {KELVO_BINARY, "--host", session.device.host(), "--port",
                                   std::to_string(session.device.port())};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : full) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string home = "HOME=" + session.sandbox.home().path();
  std::vector<char*> envp = {const_cast<char*>(home.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, KELVO_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  close(err);
  result.err = session.sandbox.work().ReadFile("stderr.txt");
  return result;
}

TEST_P(StdoutFailureTest, GoneReaderEndsQuietly) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives", Reply::JSON(kOneDrive));
  RunResult run = RunIntoClosedPipe(session, GetParam().args);
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Commands, StdoutFailureTest, ::testing::ValuesIn(kStdoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::testing
