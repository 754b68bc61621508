/*
 * Runs a binary as a child process with chosen standard streams and captures what it printed.
 * RunProgram makes a pipe or pseudo-terminal for each stream and forks; the child makes a terminal
 * its controlling one, moves its ends onto descriptors 0 to 2 and execs with exactly the given
 * environment. The parent closes the child's ends, then a poll loop feeds stdin_text, reads output
 * into RunResult, sends the optional signal once its condition holds and kills the child after
 * kHangLimit, until every read end has closed; waitpid then yields the status. Sandbox gives runs
 * a fresh home and working folder built on TempDir.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::testing {
namespace {

// A run that has not ended by then has hung; it is killed so that the suite goes on.
constexpr std::chrono::seconds kHangLimit{120};

// Reads errno when called, so it must follow the failing call directly.
[[noreturn]] void Die(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes the descriptor when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  // Closes the descriptor held, if any, before taking `fd`; with no argument it only closes,
  // leaving -1, which the poll loop treats as a finished stream.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

void MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // O_CLOEXEC keeps the parent's ends out of the child; dup2 onto 0 to 2 gives descriptors without
  // the flag, so the child keeps just those.
  if (::pipe2(fds, O_CLOEXEC) != 0) Die("pipe2");
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
}

// The pseudo-terminal's two ends, in raw mode so that "\n" is not turned into "\r\n".
void MakeTerminal(Fd& master, Fd& slave, int columns = 80) {
  int m, s;
  // openpty applies these raw settings to the terminal before either end is used.
  struct termios raw {};
  cfmakeraw(&raw);
  struct winsize size {};
  // 24 rows by `columns` columns is the window size the program sees when it asks its terminal.
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&m, &s, nullptr, &raw, &size) != 0) Die("openpty");
  ::fcntl(m, F_SETFD, FD_CLOEXEC);
  ::fcntl(s, F_SETFD, FD_CLOEXEC);
  master.Reset(m);
  slave.Reset(s);
}

void IgnoreSigpipeOnce() {
  // A function-local static runs its initialiser once, even across threads; with SIGPIPE ignored,
  // writing stdin_text to a child that already exited fails with EPIPE instead of ending the test
  // process.
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
    return true;
  }();
  (void)done;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelvo-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access.
  if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
  // Resolved, so that paths the program prints compare equal to ours.
  path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored, so a folder that cannot be fully removed does not make the destructor
  // throw.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void TempDir::WriteFile(std::string_view relative, std::string_view content) const {
  std::filesystem::path file = Join(relative);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string TempDir::ReadFile(std::string_view relative) const {
  std::ifstream in(Join(relative), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::ostream& operator<<(std::ostream& os, const RunResult& result) {
  // Lets a RunResult be streamed into a failure message, with the status and both streams in full.
  return os << "status " << result.status << "\n--- stdout ---\n"
            << result.out << "\n--- stderr ---\n"
            << result.err << "\n--- end ---";
}

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     bool terminal, const std::string& stdin_text) {
  return RunProgram(binary, args, cwd, env,
                    RunOptions{.terminal = terminal, .stdin_text = stdin_text});
}

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     const RunOptions& options) {
  const bool terminal = options.terminal;
  const std::string& stdin_text = options.stdin_text;
  // An empty std::function converts to false, so signals holds only when signal_when was given.
  const bool signals = static_cast<bool>(options.signal_when);
  bool signalled = false;
  std::chrono::steady_clock::time_point signal_sent;
  IgnoreSigpipeOnce();
  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (options.input_terminal) {
    // Here the master end is the parent's writing end and the slave becomes the child's standard
    // input.
    MakeTerminal(in_write, in_read);
  } else {
    MakePipe(in_read, in_write);
  }
  // With both terminal flags, output and error share one terminal: err_read stays closed, so only
  // out_read is read and all output lands in `out`.
  const bool shared_terminal = terminal && options.error_terminal;
  if (shared_terminal) {
    // One terminal for both: the second end is the same device, and only one reader.
    MakeTerminal(out_read, out_write, options.columns);
    // Duplicated at descriptor 3 or above, with close-on-exec, so err_write holds its own
    // descriptor that closes independently of out_write.
    const int again = ::fcntl(out_write.get(), F_DUPFD_CLOEXEC, 3);
    if (again < 0) Die("fcntl");
    err_write.Reset(again);
  } else if (options.error_terminal) {
    MakeTerminal(err_read, err_write, options.columns);
  } else {
    MakePipe(err_read, err_write);
  }
  // A stdout file takes precedence over the terminal flag: out_read then stays closed and the loop
  // reads only standard error.
  if (!options.stdout_file.empty()) {
    const int file = ::open(options.stdout_file.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) Die("open " + options.stdout_file);
    // Reset closes any terminal end opened for standard output above before taking the file.
    out_write.Reset(file);
  } else if (terminal && !shared_terminal) {
    MakeTerminal(out_read, out_write);
  } else if (!terminal) {
    MakePipe(out_read, out_write);
  }

  // Everything the child needs is prepared before fork: after it, only exec-safe calls.
  std::vector<std::string> argv_text{binary};
  // argv[0] is the binary as given; execve does not search PATH, so it must be a path.
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // The map's ordering leaves the environment sorted by name.
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  // In the child, SIGPIPE is restored and the umask set before exec; exit 126 reports a failed
  // setup and 127 a failed exec, as a shell does.
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::umask(022);  // the usual one, whatever the test runner's is
    // setsid leaves the child in a new session without a terminal, so TIOCSCTTY can make one its
    // controlling terminal: standard output's if set, else standard error's, else standard
    // input's.
    if (terminal || options.error_terminal || options.input_terminal) {
      ::setsid();
      ::ioctl(terminal                 ? out_write.get()
              : options.error_terminal ? err_write.get()
                                       : in_read.get(),
              TIOCSCTTY, 0);
    }
    if (::chdir(cwd.c_str()) != 0 || ::dup2(in_read.get(), 0) < 0 ||
        ::dup2(out_write.get(), 1) < 0 || ::dup2(err_write.get(), 2) < 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent drops the child's ends; its own copies would otherwise keep the streams open and
  // the reads below would never see the end.
  in_read.Reset();
  out_write.Reset();
  err_write.Reset();

  RunResult result;
  size_t written = 0;
  // Closing a terminal's other end would hang it up under the program: it stays open.
  const bool keep_stdin = signals || options.input_terminal;
  // With nothing to type and no reason to keep it open, the child sees end of input at once.
  if (stdin_text.empty() && !keep_stdin) in_write.Reset();
  bool stdin_done = stdin_text.empty();
  auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  bool killed = false;
  // Runs until every read end has closed; a read end never opened counts as closed.
  while (out_read.get() >= 0 || err_read.get() >= 0) {
    // Asked about every 10 ms until the signal goes, since the poll wait is capped at 10 ms below.
    if (signals && !signalled && options.signal_when()) {
      ::kill(pid, options.signal);
      signalled = true;
      signal_sent = std::chrono::steady_clock::now();
    }
    std::vector<pollfd> fds;
    if (out_read.get() >= 0) fds.push_back({out_read.get(), POLLIN, 0});
    if (err_read.get() >= 0) fds.push_back({err_read.get(), POLLIN, 0});
    if (in_write.get() >= 0 && !stdin_done) fds.push_back({in_write.get(), POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // What remains of kHangLimit, never negative.
    long wait = std::max<long>(left.count(), 0);
    if (signals && !signalled) wait = std::min<long>(wait, 10);
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout while still waiting to signal is only the 10 ms tick, unless the hang limit has
    // also passed.
    if (ready == 0 && signals && !signalled && left.count() > 0) continue;
    // Here poll timed out on the hang limit or failed: the child is killed and its output so far
    // kept.
    if (ready <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_write.get()) {
        ssize_t n = ::write(p.fd, stdin_text.data() + written, stdin_text.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // A write error, such as EPIPE from a child that closed its input, ends the feeding; the
        // end stays open while keep_stdin holds.
        if (n < 0 || written == stdin_text.size()) {
          stdin_done = true;
          if (!keep_stdin) in_write.Reset();
        }
        continue;
      }
      char buffer[4096];
      ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      // Output from a shared terminal arrives on out_read, so it lands in `out`.
      if (n > 0) {
        (p.fd == err_read.get() ? result.err : result.out).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file; a terminal whose other end closed reports EIO instead.
        (p.fd == err_read.get() ? err_read : out_read).Reset();
      }
    }
  }
  int status = 0;
  // Reaps the child, also after SIGKILL, retrying when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (signalled) {
    // Measured after the child is reaped, so it covers the time to end and to flush its output.
    result.seconds_after_signal =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signal_sent).count();
  }
  if (killed) {
    // SIGKILL is 9, so a killed run reports 137, with a note appended to `err`.
    result.status = 128 + SIGKILL;
    result.err += "\n[killed: still running after " + std::to_string(kHangLimit.count()) + "s]";
  } else if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // E.g. a run ended by SIGTERM (15) reports 143.
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

Sandbox::Sandbox(std::string binary) : binary_(std::move(binary)) {}

RunResult Sandbox::Run(const std::vector<std::string>& args, const RunOptions& options) const {
  // The environment is built from scratch, so nothing of the test runner's reaches the program;
  // HOME is the sandbox's own folder.
  std::map<std::string, std::string> env{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                         {"HOME", home_.path()}};
  if (options.terminal || options.error_terminal || options.input_terminal) {
    env["TERM"] = "xterm-256color";
  }
  // Applied last, so options.env can replace PATH, HOME or TERM.
  for (const auto& [name, value] : options.env) env[name] = value;
  // Every run of one Sandbox shares its working folder and home, so files left by one run are seen
  // by the next.
  return RunProgram(binary_, args, work_.path(), env, options);
}

}  // namespace kelvo::testing
