// Typing, reading the screen and running a disk image, through the built kelvo against
// kelvo-sim's machine at its READY prompt: what a script that drives a C64 does.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/cbm/image_builder_for_test.h"
#include "tests/e2e/sim_session.h"

namespace kelvo::testing {
namespace {

using nlohmann::json;

bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// The simulator with key events (3.15) and without them (3.14: the keyboard buffer).
struct Typist {
  std::string name;
  std::vector<std::string> sim_args;
  std::string method;  // what --json reports as the way the keys went in
};

void PrintTo(const Typist& typist, std::ostream* out) { *out << typist.name; }

class TypeThenScreenTest : public ::testing::TestWithParam<Typist> {};

TEST_P(TypeThenScreenTest, TypedTextReadsBackFromTheScreenAsTyped) {
  SimSession session(GetParam().sim_args);
  // Every printable ASCII character the keyboard has, letters as the machine shows them.
  const std::string typed = "hello 0123456789 +-*/=<>()[]:;,.?!#$%&'@";
  RunResult type = session.Run({"machine", "type", typed, "--json"});
  ASSERT_EQ(type.status, 0) << type;
  json sent = json::parse(type.out, nullptr, false);
  EXPECT_EQ(sent["data"]["method"], GetParam().method) << type.out;

  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  ASSERT_EQ(screen.status, 0) << screen;
  EXPECT_TRUE(Shows(screen.out, "READY.\nHELLO 0123456789 +-*/=<>()[]:;,.?!#$%&'@")) << screen.out;

  // RETURN hands the line to BASIC, which knows no such command.
  ASSERT_EQ(session.Run({"machine", "type", "{return}"}).status, 0);
  screen = session.Run({"machine", "screen", "--no-color"});
  EXPECT_TRUE(Shows(screen.out, "?SYNTAX  ERROR\nREADY.")) << screen.out;
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, TypeThenScreenTest,
    ::testing::Values(Typist{"KeyEvents", {}, "key events"},
                      Typist{"KeyboardBuffer", {"--firmware", "3.14"}, "keyboard buffer"}),
    [](const ::testing::TestParamInfo<Typist>& info) { return info.param.name; });

TEST(TypeThenScreenTest, TextWithoutAKeyIsRefusedBeforeAnythingIsSent) {
  SimSession session;
  RunResult type = session.Run({"machine", "type", "ab~c"});
  EXPECT_EQ(type.status, 1) << type;
  EXPECT_TRUE(Shows(type.out + type.err, "position 3")) << type;
  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  EXPECT_FALSE(Shows(screen.out, "AB")) << screen.out;
}

// 10 PRINT "HELLO" as the machine stores it, load address $0801 first.
std::string HelloProgram() {
  const unsigned char bytes[] = {0x01, 0x08, 0x0f, 0x08, 0x0a, 0x00, 0x99, 0x20, 0x22,
                                 'H',  'E',  'L',  'L',  'O',  0x22, 0x00, 0x00, 0x00};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string HelloDisk() {
  cbm::testing::TestDisk disk(cbm::DiskFormat::kD64, 35, "demo");
  disk.Add("hello", 0x82, HelloProgram());
  return disk.text();
}

TEST(RunTest, DiskImageIsMountedResetLoadedAndRun) {
  SimSession session;
  session.sandbox.work().WriteFile("hello.d64", HelloDisk());
  RunResult run = session.Run({"run", "hello.d64", "--json"});
  ASSERT_EQ(run.status, 0) << run;
  json doc = json::parse(run.out, nullptr, false);
  std::vector<std::string> steps;
  for (const json& step : doc["data"]["steps"]) steps.push_back(step["step"]);
  EXPECT_EQ(steps, (std::vector<std::string>{"mount", "reset", "wait for READY", "type LOAD",
                                             "load", "type RUN"}))
      << run.out;

  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  for (const char* line : {"LOAD\"*\",8,1", "SEARCHING FOR *", "LOADING", "READY.\nRUN"}) {
    EXPECT_TRUE(Shows(screen.out, line)) << line << "\n" << screen.out;
  }
  // The program's bytes are where its load address says.
  RunResult memory = session.Run({"machine", "read-mem", "0801", "--length", "16", "--json"});
  EXPECT_TRUE(Shows(memory.out, "0f080a009920224845")) << memory.out;
}

TEST(RunTest, AFileTheDiskLacksFailsTheLoadStep) {
  SimSession session;
  session.sandbox.work().WriteFile("hello.d64", HelloDisk());
  RunResult run = session.Run({"run", "hello.d64", "--file", "NOPE"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_TRUE(Shows(run.out + run.err, "Step \"load\" failed")) << run;
  EXPECT_TRUE(Shows(run.out + run.err, "FILE NOT FOUND")) << run;
}

TEST(ScreenWaitTest, WaitsUntilTheTextShowsOrGivesUpShowingTheLastScreen) {
  SimSession session;
  RunResult found = session.Run({"machine", "screen", "--wait-for", "ready.", "--timeout", "5s"});
  EXPECT_EQ(found.status, 0) << found;

  RunResult missed =
      session.Run({"machine", "screen", "--wait-for", "PRESS FIRE", "--timeout", "1s"});
  EXPECT_EQ(missed.status, 1) << missed;
  EXPECT_TRUE(Shows(missed.out + missed.err, "READY.")) << missed;
  EXPECT_TRUE(Shows(missed.out + missed.err, "\"PRESS FIRE\" was not on the screen")) << missed;
}

}  // namespace
}  // namespace kelvo::testing
