// kelvo run in-process: the runner request for each kind of file, and a disk image started
// step by step against a machine whose BASIC answers on its screen.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/drives_reply_for_test.h"
#include "cmd/kelvo/memory_machine_for_test.h"
#include "internal/cbm/keys.h"

namespace kelvo::app::testing {
namespace {

// Request keys as the test machine records them: method, then target.
const std::string kRunInput = "POST /v1/machine:input";
// Basic below treats the byte at 00C6 as the number of keys waiting from 0277 and zeroes it once
// it has taken them.
const std::string kRunCount = "GET /v1/machine:readmem?address=00C6&length=1";
const std::string kRegisters = "GET /v1/machine:readmem?address=D011&length=3312";
// The 1000 screen bytes from 0400, the same cells ClearDefaultScreen blanks.
const std::string kScreen = "GET /v1/machine:readmem?address=0400&length=1000";

// BASIC at its READY prompt, as far as `run` needs one: a reset draws the power-on screen,
// typed lines appear once RETURN ends them, LOAD prints what a loading drive makes it print.
class Basic {
 public:
  // Turned off, a reset leaves the screen as it was, for the case where no READY ever appears.
  bool reset_draws_screen = true;
  // Printed under each typed LOAD line, so CheckReady finds READY. or an error line beneath it.
  std::vector<std::string> load_answer = {"SEARCHING FOR *", "LOADING", "READY."};
  // Each line finished with RETURN, in order, whether it came as key events or through the
  // keyboard buffer.
  std::vector<std::string> typed_lines;

  void Attach(MemoryMachine& machine) {
    // Runs after each request the machine handles; by then memory holds what a write sent, since
    // Apply reads the key count back from memory.
    machine.after = [this](MemoryMachine& m, const SentRequest& sent) { Apply(m, sent); };
  }

 private:
  void Apply(MemoryMachine& m, const SentRequest& sent) {
    // A reset blanks all 25 rows and puts READY. on row 5, so typed lines start on row 6.
    if (sent.target == "/v1/machine:reset" && reset_draws_screen) {
      for (int row = 0; row < 25; ++row) m.PutLine(row, "");
      m.PutLine(1, "    **** COMMODORE 64 BASIC V2 ****");
      m.PutLine(3, " 64K RAM SYSTEM  38911 BASIC BYTES FREE");
      m.PutLine(5, "READY.");
      row_ = 6;
    } else if (sent.target.starts_with("/v1/machine:writemem?address=00C6&data=")) {
      // Takes the whole buffer: count at 0xC6, keys from 0x0277, so a count of 2 feeds the keys at
      // 0x0277 and 0x0278; zeroing the count lets the next read of 00C6 find it empty.
      for (int i = 0; i < m.memory[0xC6]; ++i) Key(m, m.memory[0x0277 + i]);
      m.memory[0xC6] = 0;
    } else if (sent.method == "POST" && sent.target == "/v1/machine:input" &&
               !m.replies.count(kRunInput)) {
      const nlohmann::json batch = nlohmann::json::parse(sent.body);
      for (const nlohmann::json& event : batch["events"]) {
        Key(m, PetsciiOf(event["inputs"].get<std::vector<std::string>>()));
      }
    }
  }

  void Key(MemoryMachine& m, std::uint8_t petscii) {
    // Any key but RETURN (0x0D) only builds up the current line.
    if (petscii != 0x0D) {
      line_ += static_cast<char>(petscii);
      return;
    }
    m.PutLine(row_++, line_);
    typed_lines.push_back(line_);
    // A line starting with LOAD gets each load answer line printed under it, one row each.
    if (line_.starts_with("LOAD")) {
      for (const std::string& answer : load_answer) m.PutLine(row_++, answer);
    }
    line_.clear();
  }

  // The PETSCII code of the keys of a key event, from the typing map itself.
  static std::uint8_t PetsciiOf(const std::vector<std::string>& inputs) {
    // Tries each printable ASCII character through the real typing map and returns the PETSCII of
    // the one whose key list equals the event's, so events are read back the same way they were
    // made.
    for (int c = 0x20; c < 0x7F; ++c) {
      Result<std::vector<cbm::TypedKey>> keys = cbm::ParseTypedText(std::string(1, char(c)));
      if (keys && std::vector<std::string>(keys->front().keys.begin(), keys->front().keys.end()) ==
                      inputs) {
        return keys->front().petscii;
      }
    }
    // RETURN is matched by its key name; an event that matches nothing gives 0.
    return inputs == std::vector<std::string>{"return"} ? 0x0D : 0;
  }

  std::string line_;
  // Row 6 is the first row under the power-on READY.
  int row_ = 6;
};

class RunTest : public MachineCommandTest {
 protected:
  RunTest() {
    // The drive list that the mount step looks up; in these tests bus 8 resolves to a and bus 9 to
    // b.
    machine().replies["GET /v1/drives"] = Reply::JSON(kDrives);
    basic_.Attach(machine());
  }
  Basic basic_;
};

TEST_F(RunTest, RunnersByKind) {
  // Every local file holds "x", which the upload cases expect as the request body.
  for (const char* name : {"game.prg", "cart.CRT", "tune.sid", "song.mod"}) WriteLocal(name, "x");
  struct Case {
    std::vector<std::string> args;
    std::string request;
    std::string out;
  };
  // Local names are uploaded with POST; absolute paths like /USB0/... and /SD/... go with PUT and
  // the path in the file parameter. The extension picks the runner even in upper case, as cart.CRT
  // shows.
  const Case cases[] = {
      {{"game.prg"}, "POST /v1/runners:run_prg", "✓ Ran game.prg\n"},
      {{"game.prg", "--no-run"}, "POST /v1/runners:load_prg", "✓ Loaded game.prg\n"},
      {{"cart.CRT"}, "POST /v1/runners:run_crt", "✓ Started cart.CRT\n"},
      {{"tune.sid", "--song", "3"},
       "POST /v1/runners:sidplay?songnr=3",
       "✓ Playing tune.sid (song 3)\n"},
      {{"song.mod"}, "POST /v1/runners:modplay", "✓ Playing song.mod\n"},
      {{"/USB0/Games/x.prg"},
       "PUT /v1/runners:run_prg?file=%2FUSB0%2FGames%2Fx.prg",
       "✓ Ran x.prg\n"},
      {{"/SD/x.prg", "--no-run"},
       "PUT /v1/runners:load_prg?file=%2FSD%2Fx.prg",
       "✓ Loaded x.prg\n"},
      {{"/SD/c.crt"}, "PUT /v1/runners:run_crt?file=%2FSD%2Fc.crt", "✓ Started c.crt\n"},
      {{"/SD/t.sid"}, "PUT /v1/runners:sidplay?file=%2FSD%2Ft.sid", "✓ Playing t.sid\n"},
      {{"/SD/m.mod"}, "PUT /v1/runners:modplay?file=%2FSD%2Fm.mod", "✓ Playing m.mod\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Cleared per case so that Seen lists only this run's single request.
    machine().ClearRequests();
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(machine().Seen(), Strings{c.request});
    // Only uploads carry the file's content; PUT requests have an empty body.
    EXPECT_EQ(machine().Requests().front().body, c.request.starts_with("POST") ? "x" : "");
  }
}

TEST_F(RunTest, DiskImageThroughTheKeyboardBuffer) {
  // A 404 on the input route makes the run type through the keyboard buffer, as the request list
  // below shows.
  machine().replies[kRunInput] = Reply::Raw("", 404, "text/html");
  machine().PutLine(5, "READY.");  // left from before: not the READY after the reset
  // A file of this size, so the upload body can be checked against it below.
  WriteLocal("game.d64", std::string(174848, '\0'));
  const Ran run = Run({"run", "game.d64"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            "✓ Mounted game.d64 on drive 8 (a)\n"
            "✓ Reset the machine\n"
            "✓ READY\n"
            "✓ Typed LOAD\"*\",8,1\n"
            "✓ Loaded: READY\n"
            "✓ Typed RUN\n");
  EXPECT_EQ(basic_.typed_lines, (std::vector<std::string>{"LOAD\"*\",8,1", "RUN"}));
  // Drive list, upload mount, screen blanking, reset, one screen check; then the LOAD line after
  // one try of the input route, in two buffer batches whose counts are 0A and 02, each followed by
  // a read of the count; the second screen check; then RUN in one batch of 04.
  EXPECT_EQ(machine().Seen(),
            (Strings{"GET /v1/drives",
                     "POST /v1/drives/a:mount?type=d64",
                     "POST /v1/machine:writemem?address=0400",
                     "PUT /v1/machine:reset",
                     kRegisters,
                     kScreen,
                     kRunInput,
                     kRunCount,
                     "PUT /v1/machine:writemem?address=0277&data=4C4F4144222A222C382C",
                     "PUT /v1/machine:writemem?address=00C6&data=0A",
                     kRunCount,
                     "PUT /v1/machine:writemem?address=0277&data=310D",
                     "PUT /v1/machine:writemem?address=00C6&data=02",
                     kRunCount,
                     kRegisters,
                     kScreen,
                     kRunInput,
                     kRunCount,
                     "PUT /v1/machine:writemem?address=0277&data=52554E0D",
                     "PUT /v1/machine:writemem?address=00C6&data=04",
                     kRunCount}));
  EXPECT_EQ(machine().Requests()[1].body.size(), 174848u);
  // The blanking body is exactly the 1000 spaces ClearDefaultScreen streams.
  EXPECT_EQ(machine().Requests()[2].body, std::string(1000, ' '));
}

TEST_F(RunTest, DiskImageOnTheDeviceByKeyEvents) {
  // The input route is left alone here, so keys go as events; the image is on the device and is
  // mounted by path instead of being uploaded.
  const Ran run =
      RunJSON({"run", "/USB0/Demos/intro.g64", "--drive", "9", "--file", "INTRO", "--no-run"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(basic_.typed_lines, (std::vector<std::string>{"LOAD\"INTRO\",9,1"}));
  EXPECT_EQ(machine().Seen()[1], "PUT /v1/drives/b:mount?image=%2FUSB0%2FDemos%2Fintro.g64");
  // With --no-run the steps stop at load; JSON mode prints nothing per step and only this document
  // at the end.
  const nlohmann::json steps = {
      {{"step", "mount"}, {"detail", "Mounted intro.g64 on drive 9 (b)"}},
      {{"step", "reset"}, {"detail", "Reset the machine"}},
      {{"step", "wait for READY"}, {"detail", "READY"}},
      {{"step", "type LOAD"}, {"detail", "Typed LOAD\"INTRO\",9,1"}},
      {{"step", "load"}, {"detail", "Loaded: READY"}},
  };
  EXPECT_EQ(ParseOut(run),
            StatusJSON("Ran intro.g64", true,
                       {{"file", "/USB0/Demos/intro.g64"}, {"kind", "g64"}, {"steps", steps}}));
}

TEST_F(RunTest, AFailingStepIsNamed) {
  WriteLocal("game.d64", "disk");
  struct Case {
    const char* name;
    std::function<void(MemoryMachine&, Basic&)> setup;
    std::vector<std::string> args;
    std::string message;
    Strings errors;
  };
  // Every case runs with --timeout 300ms, so the failing waits end fast and that time shows in the
  // reason.
  const Case cases[] = {
      {"mount refused",
       [](MemoryMachine& m, Basic&) {
         m.replies["POST /v1/drives/a:mount"] = Reply::Errors({"Cannot open file"}, 404);
       },
       {"game.d64"},
       "Step \"mount\" failed",
       {"Cannot open file"}},
      {"no drive on the bus",
       [](MemoryMachine&, Basic&) {},
       {"game.d64", "--drive", "10"},
       "Step \"mount\" failed",
       {"no drive on bus 10 in the device's drive list"}},
      {"no READY after the reset",
       [](MemoryMachine& m, Basic& b) {
         // A READY from before and a reset that draws nothing: the blanking removes the old READY,
         // so the wait times out.
         m.PutLine(5, "READY.");
         b.reset_draws_screen = false;
       },
       {"game.d64"},
       "Step \"wait for READY\" failed",
       {"no READY prompt on the screen within 300ms", "done before it: mount, reset"}},
      {"file not on the disk",
       [](MemoryMachine&, Basic& b) {
         // The error line comes before the READY. under it, so the load step fails on it without
         // waiting for the timeout.
         b.load_answer = {"SEARCHING FOR NOPE", "?FILE NOT FOUND  ERROR", "READY."};
       },
       {"game.d64", "--file", "NOPE"},
       "Step \"load\" failed",
       {"the machine answered ?FILE NOT FOUND  ERROR",
        "done before it: mount, reset, wait for READY, type LOAD"}},
      {"load that never ends",
       [](MemoryMachine&, Basic& b) {
         // No READY after LOADING: the reason ends with the three lowest non-blank screen lines.
         b.load_answer = {"SEARCHING FOR *", "LOADING"};
       },
       {"game.d64"},
       "Step \"load\" failed",
       {"no READY prompt on the screen within 300ms; screen: LOAD\"*\",8,1; screen: SEARCHING "
        "FOR *; screen: LOADING",
        "done before it: mount, reset, wait for READY, type LOAD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryMachine& m = machine();
    // A fresh machine drops the fixture's replies and hook, so the drive list and a new Basic are
    // set up again.
    m = MemoryMachine();
    m.replies["GET /v1/drives"] = Reply::JSON(kDrives);
    Basic basic;
    basic.Attach(m);
    c.setup(m, basic);
    std::vector<std::string> args = {"run", "--timeout", "300ms"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Run(args);
    EXPECT_EQ(run.status, 1);
    // The failure names the step, its reason and the steps done before it.
    EXPECT_EQ(run.err, FailureText(c.message, c.errors));
  }
}

// Bad file types, missing files and misused flags must be refused before any request goes out.
TEST_F(RunTest, RefusedBeforeAnythingIsSent) {
  WriteLocal("notes.txt", "x");
  WriteLocal("game.d64", "x");
  WriteLocal("hello.prg", "x");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"notes.txt"},
       FailureText("Unknown file type", {"notes.txt: kelvo runs .prg, .crt, .sid, .mod, .d64, "
                                         ".g64, .d71, .g71 and .d81 files"})},
      {{"missing.d64"}, FailureText("File not found", {"missing.d64"})},
      {{"game.d64", "--drive", "7"},
       FailureText("Invalid drive", {"--drive 7 is no drive number (8 to 30)"})},
      {{"game.d64", "--file", "A\"B"},
       FailureText("Invalid --file", {"a file name to LOAD cannot hold a quotation mark"})},
      {{"game.d64", "--timeout", "-1s"},
       FailureText("Invalid --timeout",
                   {"\"-1s\" is out of range: give a time above 0 and up to a day"})},
      // A flag the file's kind does nothing with.
      {{"hello.prg", "--song", "3"},
       FailureText("Flag does not apply to this file",
                   {"hello.prg is a program (PRG)", "--song is for SID tunes only"})},
      {{"/SD/tune.sid", "--no-run", "--drive", "9"},
       FailureText("Flags do not apply to this file",
                   {"/SD/tune.sid is a SID tune", "--drive is for disk images only",
                    "--no-run is for programs and disk images only"})},
      {{"game.d64", "--song", "0"},
       FailureText("Flag does not apply to this file",
                   {"game.d64 is a disk image", "--song is for SID tunes only"})},
      {{"/SD/cart.crt", "--file", "X"},
       FailureText("Flag does not apply to this file",
                   {"/SD/cart.crt is a cartridge (CRT)", "--file is for disk images only"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error);
    EXPECT_TRUE(machine().Requests().empty());
  }
}

}  // namespace
}  // namespace kelvo::app::testing
