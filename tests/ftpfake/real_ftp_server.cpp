/*
 * Starts and stops real FTP server processes for tests: pyftpdlib through an inline Python script,
 * or vsftpd through a generated configuration file. Start creates a temporary base folder whose
 * root holds USB0 and SD, picks the user that owns files, and calls Launch. Launch forks the
 * server into its own process group with its output going to base/log; pyftpdlib reports its port
 * on a pipe, while vsftpd gets a port picked in advance. WaitForGreeting then probes until a 220
 * greeting arrives, and the destructor ends the process group and removes the base folder.
 */
#include "tests/ftpfake/real_ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace kelvo::testing {
namespace fs = std::filesystem;
namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kVsftpd[] = "/usr/sbin/vsftpd";
// Bounds both reading the reported port and waiting for the greeting.
constexpr auto kServerStartLimit = std::chrono::seconds(15);

// Serves ROOT on ADDRESS at PORT (0: one of the system's choice) and prints that port.
constexpr char kPyftpdlibScript[] = R"(
import sys
from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, password, address, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

class Authorizer(DummyAuthorizer):
    # Like the device with a network password: any user name, but only that password.
    def validate_authentication(self, username, given, handler):
        if password and given != password:
            raise AuthenticationFailed("Authentication failed.")
        DummyAuthorizer.validate_authentication(self, username, given, handler)

authorizer = Authorizer()
authorizer.add_anonymous(root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.auth_failed_timeout = 0
server = FTPServer((address, port), handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

// Reads errno when called, so callers build the message before any other call that may change
// errno, as FreePort does before close.
std::string Errno(std::string_view what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

// A port that was free a moment ago, for servers that cannot report the one they took.
Result<std::uint16_t> FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return Fail(Errno("socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::string error = Errno("bind");
    ::close(fd);
    return Fail(error);
  }
  ::close(fd);
  // sin_port is in network byte order.
  return ntohs(addr.sin_port);
}

// Reads one line from `fd` within the start limit.
Result<std::string> ReadLine(int fd) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return Fail("no port reported in time");
    }
    char chunk[256];
    ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n <= 0) return Fail("server ended before reporting its port");
    line.append(chunk, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

std::optional<std::string> RealFTPServer::Missing(RealFTPServerKind kind) {
  if (kind == RealFTPServerKind::kVsftpd) {
    if (::access(kVsftpd, X_OK) != 0) {
      return "vsftpd is not installed (scripts/deps.sh test installs it)";
    }
    if (::getpwnam("ftp") == nullptr) return "vsftpd needs the user \"ftp\", which is missing";
    return std::nullopt;
  }
  if (::access(kPython, X_OK) != 0) return "/usr/bin/python3 is not installed";
  // The import fails, and system returns nonzero, when the module is not installed.
  std::string probe = fmt::format("{} -c 'import pyftpdlib' 2>/dev/null", kPython);
  if (std::system(probe.c_str()) != 0) {
    return "pyftpdlib is not installed (scripts/deps.sh test installs python3-pyftpdlib)";
  }
  return std::nullopt;
}

Result<std::unique_ptr<RealFTPServer>> RealFTPServer::Start(RealFTPServerKind kind) {
  return Start(kind, Options());
}

RealFTPServer::RealFTPServer(RealFTPServerKind kind, fs::path base)
    : kind_(kind), base_(std::move(base)), root_(base_ / "root") {}

Result<std::unique_ptr<RealFTPServer>> RealFTPServer::Start(RealFTPServerKind kind,
                                                            const Options& options) {
  std::string pattern = (fs::temp_directory_path() / "kelvo-ftpd-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then names the new folder.
  if (::mkdtemp(pattern.data()) == nullptr) return Fail(Errno("mkdtemp"));
  std::unique_ptr<RealFTPServer> server(new RealFTPServer(kind, pattern));
  ::chmod(pattern.c_str(), 0755);
  if (kind == RealFTPServerKind::kVsftpd) {
    // Anonymous vsftpd sessions work as "ftp": that user must own what it writes into.
    const passwd* ftp = ::getpwnam("ftp");
    if (ftp == nullptr) return Fail("no user \"ftp\"");
    server->uid_ = ftp->pw_uid;
    server->gid_ = ftp->pw_gid;
  } else {
    // pyftpdlib runs as the test's own user.
    server->uid_ = ::getuid();
    server->gid_ = ::getgid();
  }
  server->address_ = options.address;
  std::error_code ec;
  fs::create_directory(server->root_, ec);
  if (ec) return Fail(fmt::format("create {}: {}", server->root_.string(), ec.message()));
  fs::permissions(server->root_, fs::perms(0755), ec);
  // MakeDir hands these to the server's user, while root stays owned by the test user.
  server->MakeDir("USB0");
  server->MakeDir("SD");
  if (Status launched = server->Launch(options); !launched) {
    return Fail(fmt::format("{}\n{}", launched.error(), server->Log()));
  }
  return server;
}

Status RealFTPServer::Launch(const Options& options) {
  std::vector<std::string> args;
  int port_pipe[2] = {-1, -1};
  if (kind_ == RealFTPServerKind::kPyftpdlib) {
    // The order matches the script's sys.argv: root, password, address, port.
    args = {kPython,
            "-c",
            kPyftpdlibScript,
            root_.string(),
            options.password,
            address_,
            std::to_string(options.port)};
    // The child's dup2 onto stdout drops CLOEXEC for that copy; once the parent closes its write
    // end, reads see EOF if the server exits early.
    if (::pipe2(port_pipe, O_CLOEXEC) != 0) return Fail(Errno("pipe"));
  } else {
    Result<std::uint16_t> port = options.port != 0 ? options.port : FreePort();
    if (!port) return tl::unexpected(port.error());
    port_ = *port;
    // Debian's vsftpd refuses to start without this folder.
    fs::create_directories("/var/run/vsftpd/empty");
    fs::path config = base_ / "vsftpd.conf";
    std::ofstream out(config);
    // background=NO keeps vsftpd in the foreground, so pid_ is the server itself.
    out << "listen=YES\nlisten_ipv6=NO\nlisten_address=" << address_ << "\n"
        << "listen_port=" << port_ << "\n"
        << "background=NO\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
        << "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
        << "anon_root=" << root_.string() << "\n"
        << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
        << "anon_other_write_enable=YES\nanon_umask=022\nallow_writeable_chroot=YES\n"
        << "pasv_enable=YES\nutf8_filesystem=YES\n"
        << "secure_chroot_dir=/var/run/vsftpd/empty\nxferlog_enable=NO\nsyslog_enable=NO\n"
        << "vsftpd_log_file=" << (base_ / "log").string() << "\n"
        << "max_clients=0\nmax_per_ip=0\nconnect_from_port_20=NO\n";
    if (!out.flush()) return Fail("cannot write the vsftpd configuration");
    args = {kVsftpd, config.string()};
  }

  // argv points into the strings in args, which must outlive execv.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string log = (base_ / "log").string();
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Own process group, so that stopping reaches every process the server forks; and the
    // server dies with the test process.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(null_fd, 0);
    ::dup2(port_pipe[1] >= 0 ? port_pipe[1] : log_fd, 1);
    ::dup2(log_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(log_fd);
  ::close(null_fd);
  if (port_pipe[1] >= 0) ::close(port_pipe[1]);
  // A failed fork is reported only after the descriptors are closed.
  if (pid_ < 0) return Fail(Errno("fork"));

  if (port_pipe[0] >= 0) {
    Result<std::string> line = ReadLine(port_pipe[0]);
    ::close(port_pipe[0]);
    if (!line) return tl::unexpected(line.error());
    // The first line of the script's output is the bound port.
    port_ = static_cast<std::uint16_t>(std::stoi(*line));
  }
  return WaitForGreeting();
}

// Each round returns an error if the child has exited, then connects a probe, waits up to 2 s for
// data and sends QUIT. A refused connection leaves the greeting empty and retries after 20 ms; a
// non-220 greeting fails at once.
Status RealFTPServer::WaitForGreeting() {
  auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return Fail("the server ended at start");
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
    std::string greeting;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      pollfd p{fd, POLLIN, 0};
      char chunk[256];
      if (::poll(&p, 1, 2000) > 0) {
        ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n > 0) greeting.assign(chunk, static_cast<std::size_t>(n));
      }
      if (::write(fd, "QUIT\r\n", 6) < 0) {
        // The probe's goodbye is a courtesy; the server copes without it.
      }
    }
    ::close(fd);
    if (greeting.starts_with("220")) return {};
    if (!greeting.empty()) return Fail("unexpected greeting: " + greeting);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Fail("the server did not greet in time");
}

// The negative pid signals the whole group: SIGTERM, up to 5 s for the server to exit, then
// SIGKILL. Removal uses an error code, so the destructor does not throw.
RealFTPServer::~RealFTPServer() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Session processes of the group that outlived the server.
    ::kill(-pid_, SIGKILL);
  }
  std::error_code ec;
  fs::remove_all(base_, ec);
}

void RealFTPServer::Adopt(const fs::path& path) const {
  // Without the ownership the server's own writes fail, which the test then reports.
  if (::chown(path.c_str(), uid_, gid_) != 0) return;
}

// relative_path drops a leading "/", so "/SD/x" and "SD/x" name the same folder; every level gets
// 0755 and the server's user.
void RealFTPServer::MakeDir(std::string_view relative) const {
  fs::path dir = root_;
  for (const fs::path& part : fs::path(relative).relative_path()) {
    dir /= part;
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms(0755));
    Adopt(dir);
  }
}

void RealFTPServer::WriteFile(std::string_view relative, std::string_view content) const {
  fs::path path = root_ / fs::path(relative).relative_path();
  MakeDir(path.parent_path().lexically_relative(root_).string());
  // Binary mode with truncation writes the content byte for byte and replaces any earlier file.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), content.size());
  fs::permissions(path, fs::perms(0644));
  Adopt(path);
}

std::string RealFTPServer::Log() const {
  std::ifstream in(base_ / "log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void RealFTPServerTest::SetUp() {
  if (std::optional<std::string> missing = RealFTPServer::Missing(GetParam())) {
    GTEST_SKIP() << *missing;
  }
  Result<std::unique_ptr<RealFTPServer>> started = RealFTPServer::Start(GetParam());
  // The start error carries the server's log.
  ASSERT_TRUE(started) << "starting the FTP server failed: " << started.error();
  server_ = std::move(*started);
}

// These names become the suffixes of the parameterised test names.
std::string RealFTPServerName(const ::testing::TestParamInfo<RealFTPServerKind>& info) {
  return info.param == RealFTPServerKind::kPyftpdlib ? "pyftpdlib" : "vsftpd";
}

void PrintTo(RealFTPServerKind kind, std::ostream* os) {
  *os << (kind == RealFTPServerKind::kPyftpdlib ? "pyftpdlib" : "vsftpd");
}

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one engine
// output.
std::string TestPayload(std::size_t size, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(engine() & 0xff);
  return bytes;
}

}  // namespace kelvo::testing
