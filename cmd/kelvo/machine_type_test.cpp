// machine type in-process: key events where the device takes them, the keyboard buffer where
// it does not, the waits for the machine to take each batch, and refused text.

#include <iostream>
#include <sstream>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/memory_machine_for_test.h"

namespace kelvo::app::testing {
namespace {

using TypeTest = MachineCommandTest;

// Requests appear in Seen() as "METHOD target". kCount reads the single byte at $00C6, the
// keyboard buffer count that the command looks at after each batch.
const std::string kInput = "POST /v1/machine:input";
const std::string kCount = "GET /v1/machine:readmem?address=00C6&length=1";

// One keyboard tap as a JSON string. A character that needs several keys lists them all in
// `inputs`, as {"left_shift", "2"} does for a double quote.
std::string Tap(const std::vector<std::string>& inputs) {
  return nlohmann::json{{"kind", "keyboard"}, {"transition", "tap"}, {"inputs", inputs}}.dump();
}

// A machine whose KERNAL takes every batch from the keyboard buffer at once, keeping what it
// took in `typed`.
void DrainAtOnce(MemoryMachine& machine, std::string& typed) {
  // The hook runs after each request the fake machine handles and acts only on writes to $00C6. On
  // each such write it copies that many bytes from $0277 into `typed` and sets the count to 0, as
  // if the machine had taken the whole batch at once.
  machine.after = [&typed](MemoryMachine& m, const SentRequest& sent) {
    if (!sent.target.starts_with("/v1/machine:writemem?address=00C6&data=")) return;
    for (int i = 0; i < m.memory[0xC6]; ++i) typed += static_cast<char>(m.memory[0x0277 + i]);
    m.memory[0xC6] = 0;
  };
}

TEST_F(TypeTest, KeyEventsInBatchesOfTen) {
  // "a\"{red}" and "b" give 5 keys: a, shift+2 for the quote, ctrl+3 for {red}, the space that
  // joins the arguments, and b.
  const Ran run = Run({"machine", "type", "a\"{red}", "b"});
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "✓ Typed 5 keys as key events\n");
  ASSERT_EQ(machine().Requests().size(), 2u);
  const SentRequest& sent = machine().Requests()[0];
  EXPECT_EQ(sent.method + " " + sent.target, kInput);
  EXPECT_EQ(sent.content_type, "application/json");
  EXPECT_EQ(
      nlohmann::json::parse(sent.body),
      nlohmann::json::parse("{\"events\": [" + Tap({"a"}) + "," + Tap({"left_shift", "2"}) + "," +
                            Tap({"ctrl", "3"}) + "," + Tap({"space"}) + "," + Tap({"b"}) + "]}"));

  // One batch is sent, followed by one look at the buffer count.
  EXPECT_EQ(machine().Seen(), (Strings{kInput, kCount}));

  // Twelve keys: ten, a look at the buffer, two, another look.
  machine().ClearRequests();
  // load"*",8,1 followed by RETURN is 12 keys, so the command sends a batch of 10, looks at the
  // buffer, sends 2 and looks again.
  ASSERT_EQ(Run({"machine", "type", "load\"*\",8,1\\n"}).status, 0);
  EXPECT_EQ(machine().Seen(), (Strings{kInput, kCount, kInput, kCount}));
  EXPECT_EQ(nlohmann::json::parse(machine().Requests()[0].body)["events"].size(), 10u);
  EXPECT_EQ(nlohmann::json::parse(machine().Requests()[2].body)["events"],
            nlohmann::json::parse("[" + Tap({"1"}) + "," + Tap({"return"}) + "]"));
}

// The device answers before it plays the taps (100 ms a key), and the buffer reads empty
// until the first is scanned: the look at it comes once the last has played.
TEST_F(TypeTest, KeyEventsAreGivenTheirPlayTimeBeforeTheBufferIsRead) {
  std::vector<std::chrono::steady_clock::time_point> times;
  // The hook records the time of each request, so the gap between the key-events POST and the look
  // at the buffer can be measured.
  machine().after = [&times](MemoryMachine&, const SentRequest&) {
    times.push_back(std::chrono::steady_clock::now());
  };
  ASSERT_EQ(Run({"machine", "type", "abc"}).status, 0);
  ASSERT_EQ(machine().Seen(), (Strings{kInput, kCount}));
  ASSERT_EQ(times.size(), 2u);
  // Three keys at 100 ms each give the 300 ms minimum between the two requests.
  EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(300));
}

// Two ways the device can refuse key events: a 404 HTML page, and a 501 reply with an error list.
// The reason in the message differs between them and quotes the device's text when there is one.
TEST_F(TypeTest, KeyboardBufferWhereTheDeviceTakesNoKeyEvents) {
  struct Case {
    const char* name;
    Reply reply;
    std::string reason;
  };
  const Case cases[] = {
      {"firmware before 3.15", Reply::Raw("", 404, "text/html"),
       "the firmware takes no key events (they came with 3.15)"},
      {"not Ultimate 64 class",
       Reply::Errors({"Keyboard and joystick injection require Ultimate 64-class hardware."}, 501),
       "the hardware takes no key events (Keyboard and joystick injection require Ultimate "
       "64-class hardware.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies are keyed by the same "METHOD target" string that Seen() uses.
    machine().replies[kInput] = c.reply;
    machine().ClearRequests();
    std::string typed;
    DrainAtOnce(machine(), typed);
    const Ran run = Run({"machine", "type", "load\"*\",8,1\\n"});
    ASSERT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, "✓ Typed 12 keys through the keyboard buffer (" + c.reason + ")\n");
    // The machine takes PETSCII: letters arrive in upper case and RETURN arrives as '\r'.
    EXPECT_EQ(typed, "LOAD\"*\",8,1\r");
    // After the refused key events the buffer count is read once before anything is written. In
    // each batch the bytes go to $0277 first and the count goes to $00C6 second: 0A for ten keys,
    // then 02 for the last two.
    EXPECT_EQ(
        machine().Seen(),
        (Strings{kInput, kCount, "PUT /v1/machine:writemem?address=0277&data=4C4F4144222A222C382C",
                 "PUT /v1/machine:writemem?address=00C6&data=0A", kCount,
                 "PUT /v1/machine:writemem?address=0277&data=310D",
                 "PUT /v1/machine:writemem?address=00C6&data=02", kCount}));
    // In JSON, {clr} gives one key, one batch and PETSCII 93, and the reason is repeated as its
    // own field.
    const nlohmann::json doc = ParseOut(RunJSON({"machine", "type", "{clr}"}));
    EXPECT_EQ(doc["data"], (nlohmann::json{{"batches", 1},
                                           {"keys", 1},
                                           {"method", "keyboard buffer"},
                                           {"petscii", "93"},
                                           {"reason", c.reason},
                                           {"text", "{clr}"}}));
  }
}

TEST_F(TypeTest, KeysStillWaitingAreNotWrittenOver) {
  machine().replies[kInput] = Reply::Raw("", 404, "text/html");
  // Three keys are already waiting, so the command must wait before writing the buffer.
  machine().memory[0xC6] = 3;
  int looks = 0;
  // The count drops to 0 on the second look or on any write to the count. The first two looks see
  // 3, and only the third sees an empty buffer.
  machine().after = [&looks](MemoryMachine& m, const SentRequest& sent) {
    const bool look = sent.target.find("address=00C6&length") != std::string::npos;
    if ((look && ++looks == 2) || sent.target.find("address=00C6&data") != std::string::npos) {
      m.memory[0xC6] = 0;
    }
  };
  ASSERT_EQ(Run({"machine", "type", "--timeout", "2s", "x"}).status, 0);
  // The buffer empties after the second look, which the third one sees.
  EXPECT_EQ(machine().Seen()[1], kCount + " (x3)");
  EXPECT_EQ(machine().Seen()[2], "PUT /v1/machine:writemem?address=0277&data=58");
}

TEST_F(TypeTest, AMachineThatDoesNotReadTheKeyboard) {
  // Key events: every batch must be taken, the last one too.
  machine().memory[0xC6] = 10;
  const Ran events = Run({"machine", "type", "--timeout", "300ms", "abc"});
  EXPECT_EQ(events.status, 1);
  EXPECT_EQ(events.err,
            FailureText("Failed to type",
                        {"the machine did not take the typed keys within 300ms: 10 still wait "
                         "in its keyboard buffer (a program that does not read the keyboard "
                         "never takes them)"}));

  machine().replies[kInput] = Reply::Raw("", 404, "text/html");
  machine().memory[0xC6] = 0;
  // With the buffer starting empty, the command writes 3 keys that are never taken. The bare "1"
  // is accepted and reported as 1s.
  const Ran buffer = Run({"machine", "type", "--timeout", "1", "abc"});
  EXPECT_EQ(buffer.status, 1);
  EXPECT_EQ(buffer.err,
            FailureText("Failed to type",
                        {"the machine did not take the typed keys within 1s: 3 still wait in "
                         "its keyboard buffer (a program that does not read the keyboard never "
                         "takes them)"}));
}

TEST_F(TypeTest, RefusedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"type"},
       FailureText("Nothing to type",
                   {"give the text to type, e.g. kelvo machine type 'list\\n'"})},
      {{"type", ""}, FailureText("Nothing to type", {"the text holds no key"})},
      {{"type", "ab", "c~"},
       FailureText("Cannot type this text", {"'~' at position 5 has no key on the C64 keyboard"})},
      {{"type", "{bell}"},
       FailureText("Cannot type this text", {"unknown key {bell} at position 1"})},
      {{"type", "--timeout", "5x", "a"},
       FailureText(
           "Invalid --timeout",
           {"\"5x\" is no time: give a number with ms, s or m (\"500ms\", \"30s\", \"2m\")"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"machine"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error);
    // No row may reach the device, including the rows whose text only fails at parsing.
    EXPECT_TRUE(machine().Requests().empty());
  }
}

// A listing from a file or from standard input: each line break (CR LF too) is RETURN.
TEST_F(TypeTest, TypesAFileOrStandardInput) {
  // The file ends its first line with CR LF and its second with LF alone; both must become RETURN.
  const std::string listing = WriteLocal("hello.bas", "10 print\r\n20 run\n");
  const Ran file = Run({"machine", "type", "--file", listing});
  ASSERT_EQ(file.status, 0) << file;
  EXPECT_EQ(file.out, "✓ Typed 16 keys as key events\n");
  // Events 0 to 7 are "10 print", so event 8 must be the RETURN made from CR LF.
  EXPECT_EQ(nlohmann::json::parse(machine().Requests()[0].body)["events"][8],
            nlohmann::json::parse(Tap({"return"})));

  std::istringstream input("list\n");
  // std::cin is pointed at the string only for this run. Its buffer is restored before the ASSERT
  // below, so a failure there cannot leave std::cin reading a destroyed stream.
  std::streambuf* const saved = std::cin.rdbuf(input.rdbuf());
  machine().ClearRequests();
  const Ran piped = Run({"machine", "type", "-"});
  std::cin.rdbuf(saved);
  ASSERT_EQ(piped.status, 0) << piped;
  EXPECT_EQ(piped.out, "✓ Typed 5 keys as key events\n");
  EXPECT_EQ(nlohmann::json::parse(machine().Requests()[0].body)["events"],
            nlohmann::json::parse("[" + Tap({"l"}) + "," + Tap({"i"}) + "," + Tap({"s"}) + "," +
                                  Tap({"t"}) + "," + Tap({"return"}) + "]"));

  machine().ClearRequests();
  // The log was cleared above, so the check at the end shows that neither refused run sends
  // anything.
  const Ran both = Run({"machine", "type", "--file", listing, "run"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, FailureText("Too much to type",
                                  {"give the text as arguments or with --file, not both"}));
  const Ran missing = Run({"machine", "type", "--file", "nosuch.bas"});
  EXPECT_EQ(missing.status, 1);
  // Only substrings are checked, because the detail for a missing file comes from the file reader.
  EXPECT_NE(missing.err.find("Cannot read the text to type"), std::string::npos) << missing;
  EXPECT_NE(missing.err.find("nosuch.bas"), std::string::npos) << missing;
  EXPECT_TRUE(machine().Requests().empty());
}

// Each device error is reported with the stage it came from: "sending key events:" for the
// key-events request, and "writing the keyboard buffer:" for the memory write.
TEST_F(TypeTest, DeviceErrors) {
  struct Case {
    const char* name;
    std::string path;
    Reply reply;
    std::string detail;
  };
  const Case cases[] = {
      {"events refused", kInput, Reply::Errors({"`events` must contain 1..64 entries."}),
       "sending key events: `events` must contain 1..64 entries."},
      {"forbidden", kInput, Reply::Errors({"Forbidden."}, 403), "sending key events: Forbidden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine().replies[c.path] = c.reply;
    const Ran run = Run({"machine", "type", "a"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, FailureText("Failed to type", {c.detail}));
  }
  // Key events are refused here, so typing falls back to the keyboard buffer and its memory write
  // fails with the error set below.
  machine().replies[kInput] = Reply::Raw("", 404, "text/html");
  machine().replies["PUT /v1/machine:writemem"] = Reply::Errors({"Invalid address"});
  EXPECT_EQ(Run({"machine", "type", "a"}).err,
            FailureText("Failed to type", {"writing the keyboard buffer: Invalid address"}));
}

}  // namespace
}  // namespace kelvo::app::testing
