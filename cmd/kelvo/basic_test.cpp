// The basic commands in-process against a machine with memory: what load writes (the program
// in one request, then BASIC's pointers), what list and save read, and their failures.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/memory_machine_for_test.h"
#include "internal/platform/file_io.h"

namespace kelvo::app::testing {
namespace {

using BasicTest = MachineCommandTest;

// Holds a control-code name and a graphics character, so the round trip covers both forms that
// strings can take.
const std::string kProgram = "10 PRINT \"{clr}HELLO ♠\"\n20 GOTO 10\n";
// Written out from the token table: links, line numbers, tokens and the end marker.
const std::vector<std::uint8_t> kTokens = {
    0x12, 0x08, 0x0A, 0x00, 0x99, 0x20, 0x22, 0x93, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x20,
    0xC1, 0x22, 0x00, 0x1B, 0x08, 0x14, 0x00, 0x89, 0x20, 0x31, 0x30, 0x00, 0x00, 0x00};
// list and save both begin with this read of TXTTAB and VARTAB.
const std::string kPointerRead = "GET /v1/machine:readmem?address=002B&length=4";

std::vector<std::uint8_t> Memory(const MemoryMachine& machine, std::size_t at, std::size_t n) {
  return {machine.memory.begin() + at, machine.memory.begin() + at + n};
}

// BASIC's pointers after NEW, with the junk of an earlier program behind them.
void PutPointers(MemoryMachine& machine, std::uint16_t start, std::uint16_t end) {
  // Sets only TXTTAB and VARTAB, the two pointers that list and save read.
  const std::uint8_t pointers[] = {
      static_cast<std::uint8_t>(start & 0xFF), static_cast<std::uint8_t>(start >> 8),
      static_cast<std::uint8_t>(end & 0xFF), static_cast<std::uint8_t>(end >> 8)};
  std::copy(std::begin(pointers), std::end(pointers), machine.memory.begin() + 0x2B);
}

// 28 bytes from $0801 end at $081D, so the pointer data is TXTTAB followed by three copies of
// $081D. In text mode the report lists its fields in alphabetical order, not in the order of the
// Map.
TEST_F(BasicTest, LoadWritesTheProgramThenThePointers) {
  const std::string file = WriteLocal("hello.bas", kProgram);
  const Ran run = Run({"basic", "load", file});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Loaded 2 lines (28 bytes) at $0801\n  bytes: 28\n  end: $081D\n  file: " +
                         file + "\n  lines: 2\n  run: false\n  start: $0801\n");
  EXPECT_EQ(machine().Seen(),
            (Strings{"POST /v1/machine:writemem?address=0801",
                     "PUT /v1/machine:writemem?address=002B&data=01081D081D081D08"}));
  EXPECT_EQ(machine().Requests()[0].body, std::string(kTokens.begin(), kTokens.end()));
  EXPECT_EQ(Memory(machine(), 0x0801, kTokens.size()), kTokens);
}

// The events are r, u, n and return; the single-byte read at $00C6 is the wait that follows them.
TEST_F(BasicTest, LoadWithRunTypesRunAfterTheWrites) {
  const std::string file = WriteLocal("hello.bas", kProgram);
  const Ran run = RunJSON({"basic", "load", file, "--run"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(ParseOut(run), StatusJSON("Loaded 2 lines (28 bytes) at $0801 and typed RUN", true,
                                      {{"file", file},
                                       {"lines", 2},
                                       {"bytes", 28},
                                       {"start", "$0801"},
                                       {"end", "$081D"},
                                       {"run", true}}));
  // The program and its pointers, then the keys, then the wait for the machine to take them.
  const Strings seen = machine().Seen();
  ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[2], "POST /v1/machine:input");
  EXPECT_EQ(seen[3], "GET /v1/machine:readmem?address=00C6&length=1");
  const nlohmann::json events = nlohmann::json::parse(machine().Requests()[2].body)["events"];
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["inputs"], nlohmann::json({"r"}));
  EXPECT_EQ(events[3]["inputs"], nlohmann::json({"return"}));
}

// Requests are cleared before each case, so each case shows that nothing was sent. The missing
// file checks the same for a read failure.
TEST_F(BasicTest, LoadRefusesBeforeWritingAnything) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"10 PRINT\nPRINT\n", "bad.bas: line 2: no line number"},
      {"10 PRINT \"{bold}\"\n", "bad.bas: line 1: unknown name {bold}"},
      {"20 END\n10 END\n", "bad.bas: line 2: line number 10 does not follow 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    machine().ClearRequests();
    WriteLocal("bad.bas", c.text);
    const Ran run = Run({"basic", "load", "bad.bas"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, FailureText("Cannot tokenise the program", {c.error}));
    EXPECT_TRUE(machine().Requests().empty());
  }
  const Ran missing = Run({"basic", "load", "none.bas"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(machine().Requests().empty());
}

// Only the POST appears in Seen(): the pointer PUT is never attempted.
TEST_F(BasicTest, LoadReportsAFailedWrite) {
  machine().replies["POST /v1/machine:writemem"] = Reply::Errors({"Out of memory"}, 500);
  const Ran run = Run({"basic", "load", WriteLocal("hello.bas", kProgram)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Out of memory"), std::string::npos) << run;
  // The pointers stay as they were: a half-written program is not made BASIC's.
  EXPECT_EQ(machine().Seen(), (Strings{"POST /v1/machine:writemem?address=0801"}));
}

// The four runs share one machine, and each starts with the pointer read. The saved PRG is
// "\x01\x08" followed by the same 28 bytes.
TEST_F(BasicTest, ListAndSaveReadFromTheStartToTheEndPointer) {
  std::copy(kTokens.begin(), kTokens.end(), machine().memory.begin() + 0x0801);
  PutPointers(machine(), 0x0801, 0x0801 + kTokens.size());
  const Ran run = Run({"basic", "list"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, kProgram);
  EXPECT_EQ(machine().Seen(),
            (Strings{kPointerRead, "GET /v1/machine:readmem?address=0801&length=28"}));

  const Ran json = RunJSON({"basic", "list"});
  ASSERT_EQ(json.status, 0) << json;
  EXPECT_EQ(ParseOut(json),
            nlohmann::json::parse(R"([{"line": 10, "text": "PRINT \"{clr}HELLO ♠\""},
                                                     {"line": 20, "text": "GOTO 10"}])"));

  const Ran to_file = Run({"basic", "list", "out.bas"});
  ASSERT_EQ(to_file.status, 0) << to_file;
  EXPECT_EQ(to_file.out, "✓ Listed 2 lines to out.bas\n  file: out.bas\n  lines: 2\n");
  EXPECT_EQ(platform::ReadFile(work() + "/out.bas").value_or(""), kProgram);

  const Ran saved = Run({"basic", "save", "hello.prg"});
  ASSERT_EQ(saved.status, 0) << saved;
  EXPECT_EQ(saved.out,
            "✓ Saved the program (28 bytes from $0801 to $081D) to hello.prg\n  bytes: 28\n"
            "  end: $081D\n  file: hello.prg\n  start: $0801\n");
  std::string prg = "\x01\x08";
  prg.append(kTokens.begin(), kTokens.end());
  EXPECT_EQ(platform::ReadFile(work() + "/hello.prg").value_or(""), prg);
}

// Indexes 1 and 18 are the high bytes of the two line links (offsets 0–1 and 17–18), moved from
// $08 to $1C.
TEST_F(BasicTest, ListFollowsAStartMovedElsewhere) {
  // The same program placed at $1C01, as after POKE 44,28 and a LOAD: its links point there.
  std::vector<std::uint8_t> moved = kTokens;
  moved[1] = 0x1C;
  moved[18] = 0x1C;
  std::copy(moved.begin(), moved.end(), machine().memory.begin() + 0x1C01);
  PutPointers(machine(), 0x1C01, 0x1C01 + moved.size());
  const Ran run = Run({"basic", "list"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, kProgram);
}

// In the first case, the second line links back to $0801. In the second, the link $080D lies past
// the end $0809. The third is caught by ReadProgram before the program bytes are read.
TEST_F(BasicTest, BrokenProgramsAreRefused) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> memory;
    std::uint16_t end;
    std::string message;
    std::string error;
  } cases[] = {
      {"a link back to the first line",
       {0x07, 0x08, 0x0A, 0x00, 0x80, 0x00, 0x01, 0x08, 0x14, 0x00, 0x80, 0x00, 0x00, 0x00},
       0x080F,
       "Cannot list the program",
       "the line at $0807 links to $0801, outside the program"},
      {"a line cut off by the end pointer",
       {0x07, 0x08, 0x0A, 0x00, 0x80, 0x00, 0x0D, 0x08},
       0x0809,
       "Cannot list the program",
       "the line at $0807 runs past $0809"},
      {"an end pointer below the start",
       {},
       0x0700,
       "No BASIC program in memory",
       "the program starts at $0801 and ends at $0700"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(c.memory.begin(), c.memory.end(), machine().memory.begin() + 0x0801);
    PutPointers(machine(), 0x0801, c.end);
    const Ran run = Run({"basic", "list"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, FailureText(c.message, {c.error}));
  }
}

// Both commands fail on the pointer read, before WriteTarget, so x.out is never created.
TEST_F(BasicTest, FailedReadsEndTheCommand) {
  machine().replies["GET /v1/machine:readmem"] = Reply::Errors({"Invalid address"});
  for (const char* command : {"list", "save"}) {
    const Ran run = Run({"basic", command, "x.out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, FailureText("API returned errors", {"Invalid address"}));
  }
  EXPECT_FALSE(platform::ReadFile(work() + "/x.out").has_value());
}

}  // namespace
}  // namespace kelvo::app::testing
