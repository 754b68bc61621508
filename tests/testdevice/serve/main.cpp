// kelvo_testdevice_serve: the recording test device as a process, for benchmark scripts.
//
//   kelvo_testdevice_serve [--digest] [--reply JSON]
//
// Listens on 127.0.0.1 (ephemeral port), prints the port on a line of its own, answers every
// request with 200 and JSON (default {"errors":[]}), and on SIGINT or SIGTERM prints one line
// per request to standard error: method, target, body size and body digest (hex).
// --digest only counts and digests bodies instead of keeping them.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/testdevice/test_device.h"

int main(int argc, char** argv) {
  using kelvo::testing::BodyMode;
  using kelvo::testing::Reply;
  using kelvo::testing::TestDevice;

  // Blocked before the device's thread starts, so that only sigwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  TestDevice device;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--digest") == 0) {
      device.SetBodyMode(BodyMode::kDigest);
    } else if (std::strcmp(argv[i], "--reply") == 0 && i + 1 < argc) {
      device.SetDefaultReply(Reply::JSON(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--digest] [--reply JSON]\n", argv[0]);
      return 2;
    }
  }
  std::printf("%d\n", device.port());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop, &signal);
  for (const auto& request : device.Requests()) {
    std::fprintf(stderr, "%s %s %llu %016llx\n", request.method.c_str(), request.target.c_str(),
                 static_cast<unsigned long long>(request.body_size),
                 static_cast<unsigned long long>(request.body_digest));
  }
  return 0;
}
