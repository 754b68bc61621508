/*
 * Runs the simulator as a child whose standard output and error share one pipe. The constructor
 * reads that pipe directly until the startup announcement, takes the ports and storage folder from
 * it, and only then starts a reader thread that keeps appending to output_ under output_mutex_.
 * Stop sends SIGTERM, lets the reader drain the last output for up to 20 seconds, joins it, and
 * reaps the child, killing it after a further 10 seconds.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace kelvo::testing {
namespace {

// How long the simulator may take to print its announcement.
constexpr std::chrono::seconds kSimStartLimit{20};

// Exited: its code; ended by a signal: 128 plus the signal, e.g. 143 for SIGTERM; otherwise -1.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

SimProcess::SimProcess(const std::string& binary, const std::vector<std::string>& args,
                       const std::vector<std::string>& launcher) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  // Launcher words come first, so the binary and its options become the launcher's arguments.
  std::vector<std::string> argv_text = launcher;
  argv_text.push_back(binary);
  // Port 0 lets the system pick free ports, which is why they are read back from the announcement.
  for (const char* word : {"--http-port", "0", "--ftp-port", "0", "--ident-port", "0"}) {
    argv_text.push_back(word);
  }
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::strerror(errno));
  if (pid_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    // Both streams on one write end keep their lines in the order the simulator wrote them.
    if (::dup2(fds[1], 1) < 0 || ::dup2(fds[1], 2) < 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The child's write end is closed, so a read returns end of file once the simulator and any
  // launcher have gone.
  out_ = fds[0];
  // Throws, after stopping the simulator, when the marker does not come in time.
  ReadUntil("Stop it with Ctrl-C.\n");
  // The announcement's lines: "  REST:    http://HOST:PORT", "  FTP:     ftp://HOST:PORT",
  // "  Ident:   udp://HOST:PORT" (while the service is on), "  Storage: PATH[ (removed on
  // exit)]".
  auto value_of = [&](std::string_view label) -> std::string {
    std::size_t at = output_.find(label);
    if (at == std::string::npos) return {};
    std::size_t begin = output_.find_first_not_of(' ', at + label.size());
    std::size_t end = output_.find('\n', at);
    if (begin == std::string::npos || end == std::string::npos || begin > end) return {};
    return output_.substr(begin, end - begin);
  };
  auto port_of = [](const std::string& url) {
    std::size_t colon = url.rfind(':');
    if (colon == std::string::npos) return 0;
    std::string digits = url.substr(colon + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
  };
  http_port_ = port_of(value_of("REST:"));
  ftp_port_ = port_of(value_of("FTP:"));
  ident_port_ = port_of(value_of("Ident:"));
  storage_ = value_of("Storage:");
  constexpr std::string_view kRemoved = " (removed on exit)";
  if (storage_.ends_with(kRemoved)) storage_.resize(storage_.size() - kRemoved.size());
  // The ident service may be off, so only the HTTP and FTP ports are required.
  if (http_port_ == 0 || ftp_port_ == 0) {
    Stop();
    throw std::runtime_error("kelvo-sim did not announce its ports:\n" + output_);
  }
  // Until here output_ is used without the lock; from here on only under output_mutex_.
  reader_ = std::thread([this] { ReadOn(); });
}

std::string SimProcess::output() const {
  std::lock_guard lock(output_mutex_);
  return output_;
}

bool SimProcess::Saw(std::string_view text) const {
  std::lock_guard lock(output_mutex_);
  return output_.find(text) != std::string::npos;
}

void SimProcess::ReadOn() {
  // After SIGTERM it has this long to say its last words and close its end.
  constexpr auto kLastWords = std::chrono::seconds(20);
  std::chrono::steady_clock::time_point stop_deadline{};
  for (;;) {
    // The grace period starts once, at the first turn after Stop sets stopping_.
    if (stopping_ && stop_deadline == std::chrono::steady_clock::time_point{}) {
      stop_deadline = std::chrono::steady_clock::now() + kLastWords;
    }
    if (stopping_ && std::chrono::steady_clock::now() > stop_deadline) break;
    pollfd fd{out_, POLLIN, 0};
    // The 100 ms timeout lets the loop notice stopping_ even while the simulator is silent.
    const int ready = ::poll(&fd, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    char buffer[4096];
    // A poll error other than EINTR is treated as end of output.
    const ssize_t n = ready > 0 ? ::read(out_, buffer, sizeof buffer) : 0;
    if (n <= 0) break;
    std::lock_guard lock(output_mutex_);
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

SimProcess::~SimProcess() {
  if (pid_ > 0) Stop();
}

void SimProcess::ReadUntil(const std::string& marker) {
  const auto deadline = std::chrono::steady_clock::now() + kSimStartLimit;
  // Runs before the reader thread exists, so output_ needs no lock here.
  while (output_.find(marker) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{out_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    char buffer[4096];
    // A timeout, a poll error or end of file all count as a failed start.
    const ssize_t n = ready > 0 ? ::read(out_, buffer, sizeof buffer) : 0;
    if (n <= 0) {
      Stop();
      throw std::runtime_error("kelvo-sim did not start:\n" + output_);
    }
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

int SimProcess::Stop() {
  // A second call returns the status from the first.
  if (pid_ <= 0) return status_;
  ::kill(pid_, SIGTERM);
  // Everything it prints on the way out, until it closes its end.
  stopping_ = true;
  // Joining before the close keeps the reader from polling a descriptor that is already closed.
  if (reader_.joinable()) reader_.join();
  ::close(out_);
  out_ = -1;
  int wait_status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Checked every 10 ms for up to 10 seconds after the output has ended.
  while (::waitpid(pid_, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Still there long after its output ended: it hangs, and is killed so that the
      // suite goes on.
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wait_status, 0);
      // A killed simulator reports -1, not 128 + SIGKILL.
      wait_status = -1;
      break;
    }
    ::usleep(10000);
  }
  status_ = wait_status == -1 ? -1 : StatusOf(wait_status);
  pid_ = -1;
  return status_;
}

}  // namespace kelvo::testing
