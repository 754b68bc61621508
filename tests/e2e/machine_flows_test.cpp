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

// A colour and reverse video come from CTRL chords: the keys of one event pressed together.
TEST(TypeThenScreenTest, ControlKeysTypeAsChords) {
  SimSession session;
  ASSERT_EQ(session.Run({"machine", "type", "{red}hello {rvs on}x"}).status, 0);
  // Typing is over when kelvo says so: the screen shows it at once.
  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  EXPECT_TRUE(Shows(screen.out, "READY.\nHELLO X")) << screen.out;
  // The screen codes below READY: HELLO, a space and a reverse X, all in red.
  RunResult codes = session.Run({"machine", "read-mem", "04F0", "--length", "7", "--json"});
  EXPECT_TRUE(Shows(codes.out, "08050c0c0f2098")) << codes.out;
  RunResult colours = session.Run({"machine", "read-mem", "D8F0", "--length", "7", "--json"});
  EXPECT_TRUE(Shows(colours.out, "02020202020202")) << colours.out;
}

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

// The firmware's own menu, in its own font, as `machine menu` shows it.
TEST(MenuTest, MenuScreenShowsTheTitleFramesAndEntries) {
  SimSession session;
  ASSERT_EQ(session.Run({"machine", "menu-button"}).status, 0);
  RunResult menu = session.Run({"machine", "menu", "--no-color"});
  ASSERT_EQ(menu.status, 0) << menu;
  EXPECT_EQ(menu.out.substr(0, menu.out.find('\n')), "*** C64 Ultimate (sim) (V1.45) 3.15 ***");
  std::string line;
  for (int i = 0; i < 40; ++i) line += "─";
  EXPECT_TRUE(Shows(menu.out, "\n" + line + "\nSD ")) << menu.out;
  EXPECT_TRUE(Shows(menu.out, "\n/" + line.substr(3))) << menu.out;
}

// A reboot clears only a cartridge's signature; RAM keeps what a program left there.
TEST(ResetTest, RebootKeepsMemory) {
  SimSession session;
  ASSERT_EQ(session.Run({"machine", "write-mem", "C000", "A9008D20D060"}).status, 0);
  ASSERT_EQ(session.Run({"machine", "reboot"}).status, 0);
  RunResult memory = session.Run({"machine", "read-mem", "C000", "--length", "6", "--json"});
  EXPECT_TRUE(Shows(memory.out, "a9008d20d060")) << memory.out;
  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  EXPECT_TRUE(Shows(screen.out, "READY.")) << screen.out;
}

// Memory reads see the user's own ROM images where the processor port banks them in; the
// images here are patterned bytes, never the machine's.
TEST(RomsTest, ReadsSeeTheImagesGivenAndBadImagesStopTheSimulator) {
  TempDir roms;
  roms.WriteFile("kernal.rom", std::string(8192, '\x4B'));
  roms.WriteFile("basic.rom", std::string(8192, '\x42'));
  roms.WriteFile("chargen.rom", std::string(4096, '\x43'));
  {
    SimSession session({"--roms", roms.path()});
    RunResult kernal = session.Run({"machine", "read-mem", "FFFC", "--length", "2", "--json"});
    EXPECT_TRUE(Shows(kernal.out, "4b4b")) << kernal.out;
    RunResult basic = session.Run({"machine", "read-mem", "A000", "--length", "2", "--json"});
    EXPECT_TRUE(Shows(basic.out, "4242")) << basic.out;
    EXPECT_TRUE(Shows(session.sim.output(), "  ROMs:    " + roms.path() + "\n"))
        << session.sim.output();
  }
  SimSession without;
  EXPECT_TRUE(Shows(without.sim.output(), "  ROMs:    none")) << without.sim.output();
  RunResult ram = without.Run({"machine", "read-mem", "FFFC", "--length", "2", "--json"});
  EXPECT_FALSE(Shows(ram.out, "4b4b")) << ram.out;

  roms.WriteFile("basic.rom", std::string(100, '\x42'));
  Sandbox sandbox(KELVO_SIM_BINARY);
  RunResult bad = sandbox.Run({"--roms", roms.path(), "--http-port", "0", "--ftp-port", "0"});
  EXPECT_EQ(bad.status, 1) << bad;
  EXPECT_EQ(bad.err, "kelvo-sim: " + roms.Join("basic.rom") +
                         " is 100 bytes: a BASIC image is 8192 bytes\n");
}

}  // namespace
}  // namespace kelvo::testing
