#pragma once

// The built kelvo-sim as a process for end-to-end tests: started on free loopback ports
// with a storage folder of the test's, its announced ports read from its first lines, and
// stopped with SIGTERM as Ctrl-C would stop it.

#include <sys/types.h>

#include <string>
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
  // signal ended it). Everything it printed is in output() afterwards.
  int Stop();
  const std::string& output() const { return output_; }

 private:
  void ReadUntil(const std::string& marker);

  pid_t pid_ = -1;
  int out_ = -1;  // standard output and error, merged
  int status_ = -1;
  int http_port_ = 0;
  int ftp_port_ = 0;
  int ident_port_ = 0;
  std::string storage_;
  std::string output_;
};

}  // namespace kelvo::testing
