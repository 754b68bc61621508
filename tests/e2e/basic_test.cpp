// BASIC programs through the built kelvo against kelvo-sim: a text file loaded, listed back the
// same, and saved as the PRG file the machine's own SAVE would write.

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/sim_session.h"

namespace kelvo::testing {
namespace {

const std::string kProgram =
    "10 REM ┌──┐ {$60}\n"
    "20 PRINT \"{clr}{red}HELLO, WORLD\";:GOTO 20\n"
    "30 DATA 1,GOTO,\"A:B\":FOR I=1 TO 2:NEXT\n";

TEST(BasicFlowTest, LoadListSaveRoundTrip) {
  SimSession session;
  session.sandbox.work().WriteFile("hello.bas", kProgram);
  RunResult load = session.Run({"basic", "load", "hello.bas", "--json"});
  ASSERT_EQ(load.status, 0) << load;
  const nlohmann::json loaded = nlohmann::json::parse(load.out, nullptr, false);
  EXPECT_EQ(loaded["data"]["lines"], 3) << load.out;
  const std::string end = loaded["data"]["end"];

  RunResult list = session.Run({"basic", "list"});
  ASSERT_EQ(list.status, 0) << list;
  EXPECT_EQ(list.out, kProgram);

  // The simulated machine's own LIST shows the same lines, and as the C64 does, graphics in a
  // REM as the keywords of their codes (┌ is the code of OR, ─ of TAN, ┐ of the up arrow).
  ASSERT_EQ(session.Run({"machine", "type", "LIST 10-20{return}"}).status, 0);
  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  EXPECT_NE(screen.out.find("LIST 10-20\n\n10 REM ORTANTAN↑ ─\n20 PRINT \""), std::string::npos)
      << screen.out;
  EXPECT_NE(screen.out.find("HELLO, WORLD\";:GOTO 20\nREADY."), std::string::npos) << screen.out;

  RunResult save = session.Run({"basic", "save", "hello.prg"});
  ASSERT_EQ(save.status, 0) << save;
  const std::string prg = session.sandbox.work().ReadFile("hello.prg");
  ASSERT_GT(prg.size(), 4u);
  EXPECT_EQ(prg.substr(0, 2), "\x01\x08");
  // The end pointer that load set is where the saved bytes stop.
  EXPECT_EQ(fmt::format("${:04X}", 0x0801 + prg.size() - 2), end);
  EXPECT_EQ(prg.substr(prg.size() - 3), std::string(3, '\0'));

  // A program from standard input replaces it; a broken file then writes nothing.
  RunOptions piped;
  piped.env = {{"KELVO_HOST", "127.0.0.1"},
               {"KELVO_PORT", std::to_string(session.sim.http_port())}};
  piped.stdin_text = "1 END\n";
  RunResult from_stdin = session.sandbox.Run({"basic", "load", "-"}, piped);
  ASSERT_EQ(from_stdin.status, 0) << from_stdin;
  EXPECT_EQ(session.Run({"basic", "list"}).out, "1 END\n");
  session.sandbox.work().WriteFile("bad.bas", "10 PRINT\n5 END\n");
  RunResult bad = session.Run({"basic", "load", "bad.bas"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.bas: line 2: line number 5 does not follow 10"), std::string::npos)
      << bad;
  EXPECT_EQ(session.Run({"basic", "list"}).out, "1 END\n");
}

// A program of 300 lines goes in with one write and lists back the same, on the machine too.
TEST(BasicFlowTest, ThreeHundredLines) {
  SimSession session;
  std::string program;
  for (int line = 1; line <= 300; ++line) {
    program += fmt::format("{} IF A<{} THEN PRINT \"LINE {}\";:A=A+1:GOSUB {}\n", line * 10, line,
                           line, line * 10 + 10);
  }
  session.sandbox.work().WriteFile("long.bas", program);
  RunResult load = session.Run({"basic", "load", "long.bas"});
  ASSERT_EQ(load.status, 0) << load;
  EXPECT_EQ(session.Run({"basic", "list"}).out, program);

  ASSERT_EQ(session.Run({"machine", "type", "LIST 2990-{return}"}).status, 0);
  RunResult screen = session.Run({"machine", "screen", "--no-color"});
  // Each line runs on into a second row of the screen.
  EXPECT_NE(
      screen.out.find("\n2990 IF A<299 THEN PRINT \"LINE 299\";:A=A\n+1:GOSUB 3000\n3000 IF "),
      std::string::npos)
      << screen.out;
}

}  // namespace
}  // namespace kelvo::testing
