#pragma once

// kelvo-sim run as its own process, and a sandbox whose runs of kelvo are aimed at it.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {

// A simulator and a sandbox whose runs of kelvo are pointed at it by their environment.
class SimSession {
 public:
  explicit SimSession(const std::vector<std::string>& sim_args = {})
      : sim(KELVO_SIM_BINARY, sim_args) {}

  RunResult Run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra_env = {}) const {
    RunOptions options;
    options.env = {{"KELVO_HOST", "127.0.0.1"},
                   {"KELVO_PORT", std::to_string(sim.http_port())},
                   {"KELVO_FTP_PORT", std::to_string(sim.ftp_port())}};
    for (const auto& [name, value] : extra_env) options.env[name] = value;
    return sandbox.Run(args, options);
  }

  // The JSON document a --json run printed.
  nlohmann::json RunJSON(const std::vector<std::string>& args) const {
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    RunResult result = Run(with_json);
    EXPECT_EQ(result.status, 0) << result;
    return nlohmann::json::parse(result.out, nullptr, false);
  }

  SimProcess sim;
  Sandbox sandbox;
};

}  // namespace kelvo::testing
