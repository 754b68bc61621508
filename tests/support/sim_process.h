#pragma once

// The built kelvo-sim as a process for end-to-end tests: started on free loopback ports
// with a storage folder of the test's, its announced ports read from its first lines, and
// stopped with SIGTERM as Ctrl-C would stop it.

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvo::testing {

class SimProcess {
 public:
  // Starts `binary` with `args` after "--http-port 0 --ftp-port 0 --ident-port 0" and waits
  // until it has announced where it listens; throws when it exits or stays silent instead.
  // A `launcher` (as {"ip", "netns", "exec", "ns1"}) runs the simulator through that command.
  SimProcess(const std::string& binary, const std::vector<std::string>& args,
             const std::vector<std::string>& launcher = {});
  ~SimProcess();  // Stop(), if not done
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  int http_port() const { return http_port_; }
  int ftp_port() const { return ftp_port_; }
  int ident_port() const { return ident_port_; }           // 0 while the service is off
  const std::string& storage() const { return storage_; }  // the folder it announced

  // Sends SIGTERM and waits for the end; returns the exit status (128 + signal when a
  // signal ended it).
  int Stop();
  // Everything it has printed so far (all of it after Stop()); it is read as it comes, so
  // a test can watch a trace while the simulator runs.
  std::string output() const;
  // Whether its output so far holds `text`.
  bool Saw(std::string_view text) const;

 private:
  void ReadUntil(const std::string& marker);
  void ReadOn();  // the reader thread, until the simulator closes its end

  pid_t pid_ = -1;
  int out_ = -1;  // standard output and error, merged
  int status_ = -1;
  int http_port_ = 0;
  int ftp_port_ = 0;
  int ident_port_ = 0;
  std::string storage_;
  mutable std::mutex output_mutex_;
  std::string output_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace kelvo::testing
