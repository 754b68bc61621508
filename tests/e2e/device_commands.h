#pragma once

// Device commands in end-to-end tests: a test device and sandbox per test (DeviceSession),
// JSON runs, and the formatter's status documents and error lines as the tests expect
// them.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/device_session.h"

namespace kelvo::testing {

class DeviceCommandTest : public ::testing::Test, public DeviceSession {
 protected:
  using DeviceSession::Run;  // not the test's own

  // Run() with --json at the end.
  RunResult RunJSON(std::vector<std::string> args) const {
    args.push_back("--json");
    return Run(args);
  }
};

// A status document: {"message": ..., "success": ...} with `data` when given.
inline nlohmann::json StatusJSON(const std::string& message, bool success = true,
                                 const nlohmann::json& data = nullptr) {
  nlohmann::json doc = {{"message", message}, {"success", success}};
  if (!data.is_null()) doc["data"] = data;
  return doc;
}

// {"errors": [...], "message": ..., "success": false}.
inline nlohmann::json FailureJSON(const std::string& message,
                                  const std::vector<std::string>& errors) {
  return {{"errors", errors}, {"message", message}, {"success", false}};
}

// Standard output read as JSON; a parse failure shows the run.
inline nlohmann::json ParseOut(const RunResult& run) {
  nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << run;
  return doc;
}

// "✗ Error: <message>" and one "  - <detail>" line each, as standard error shows them.
inline std::string FailureText(const std::string& message,
                               const std::vector<std::string>& details) {
  std::string text = "✗ Error: " + message + "\n";
  for (const std::string& detail : details) text += "  - " + detail + "\n";
  return text;
}

}  // namespace kelvo::testing
