// The machine commands in-process: actions, memory writes, the memory dump and the debug
// register, with their failures.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

using MachineTest = CommandTest;

// One row of RequestAndOutput: the words after "machine", the HTTP method and request target the
// fake device must see, the exact text output, and the JSON document expected under --json.
struct MachineRequestCase {
  std::vector<std::string> args;
  std::string method;
  std::string target;
  std::string out;      // text mode
  nlohmann::json json;  // --json
};

TEST_F(MachineTest, RequestAndOutput) {
  WriteLocal("screen.bin", "HELLO");
  // The rows show how arguments are normalised. "$d020" becomes address=D020, and data "0e"
  // becomes 0E. "0xc000" becomes C000, with 256 'f' characters sent as 256 'F'. A debug register
  // value of "$f" is padded to two digits, giving value=0F.
  const MachineRequestCase cases[] = {
      {{"reset"},
       "PUT",
       "/v1/machine:reset",
       "✓ Machine reset successfully\n",
       StatusJSON("Machine reset successfully")},
      // Commands without an argument rule ignore what follows.
      {{"reset", "extra"},
       "PUT",
       "/v1/machine:reset",
       "✓ Machine reset successfully\n",
       StatusJSON("Machine reset successfully")},
      {{"reboot"},
       "PUT",
       "/v1/machine:reboot",
       "✓ Machine rebooted successfully\n",
       StatusJSON("Machine rebooted successfully")},
      {{"pause"}, "PUT", "/v1/machine:pause", "✓ Machine paused\n", StatusJSON("Machine paused")},
      {{"resume"},
       "PUT",
       "/v1/machine:resume",
       "✓ Machine resumed\n",
       StatusJSON("Machine resumed")},
      {{"poweroff"},
       "PUT",
       "/v1/machine:poweroff",
       "✓ Machine powered off\n",
       StatusJSON("Machine powered off")},
      {{"menu-button"},
       "PUT",
       "/v1/machine:menu_button",
       "✓ Menu button activated\n",
       StatusJSON("Menu button activated")},
      {{"write-mem", "0400", "01020304"},
       "PUT",
       "/v1/machine:writemem?address=0400&data=01020304",
       "✓ Wrote data to address $0400\n",
       StatusJSON("Wrote data to address $0400")},
      // Addresses go as plain upper-case hex whatever the prefix; data in upper case.
      {{"write-mem", "$d020", "0e"},
       "PUT",
       "/v1/machine:writemem?address=D020&data=0E",
       "✓ Wrote data to address $D020\n",
       StatusJSON("Wrote data to address $D020")},
      {{"write-mem", "0xc000", std::string(256, 'f')},
       "PUT",
       "/v1/machine:writemem?address=C000&data=" + std::string(256, 'F'),
       "✓ Wrote data to address $C000\n",
       StatusJSON("Wrote data to address $C000")},
      {{"write-mem-file", "0400", "screen.bin"},
       "POST",
       "/v1/machine:writemem?address=0400",
       "✓ Wrote file to memory\n  address: $0400\n  file: screen.bin\n  size: 5\n",
       StatusJSON("Wrote file to memory", true,
                  {{"address", "$0400"}, {"file", "screen.bin"}, {"size", 5}})},
      {{"debug-reg-set", "FF"},
       "PUT",
       "/v1/machine:debugreg?value=FF",
       "✓ Debug register set to $FF\n",
       StatusJSON("Debug register set to $FF")},
      {{"debug-reg-set", "$f"},
       "PUT",
       "/v1/machine:debugreg?value=0F",
       "✓ Debug register set to $0F\n",
       StatusJSON("Debug register set to $0F")},
  };
  // Every row runs twice, as text and as JSON; only the text run's request is inspected. The
  // argument list is prefixed with "machine", and the trace names the subcommand so that a failure
  // points to its row.
  for (const MachineRequestCase& c : cases) {
    std::vector<std::string> args = {"machine"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[1]);
    // The previous row's JSON run also reached the device, so the log is cleared here. Without
    // this, the count of exactly one request below would fail for every row after the first.
    device().ClearRequests();

    Ran text = Run(args);
    EXPECT_EQ(text.status, 0) << text;
    EXPECT_EQ(text.out, c.out);
    EXPECT_EQ(text.err, "");
    // ASSERT rather than EXPECT, because LastRequest() has nothing to return if no request was
    // sent.
    ASSERT_EQ(device().RequestCount(), 1u);
    EXPECT_EQ(device().LastRequest().method, c.method);
    EXPECT_EQ(device().LastRequest().target, c.target);
    // Only write-mem-file uses POST, and its body must be the raw bytes of screen.bin ("HELLO");
    // every PUT must carry an empty body.
    EXPECT_EQ(device().LastRequest().body, c.method == "POST" ? "HELLO" : "");

    Ran json = RunJSON(args);
    EXPECT_EQ(json.status, 0) << json;
    // The output is compared after parsing, so key order and whitespace in the JSON do not matter
    // here.
    EXPECT_EQ(ParseOut(json), c.json);
  }
}

// Every command that reaches the device is tried against two failures: a connection closed without
// a reply, and a 404 reply that carries an error list.
TEST_F(MachineTest, Failures) {
  WriteLocal("screen.bin", "HELLO");
  struct Case {
    std::vector<std::string> args;
    std::string failure;
  };
  const Case cases[] = {
      {{"reset"}, "Failed to reset machine"},
      {{"reboot"}, "Failed to reboot machine"},
      {{"pause"}, "Failed to pause machine"},
      {{"resume"}, "Failed to resume machine"},
      {{"poweroff"}, "Failed to power off machine"},
      {{"menu-button"}, "Failed to activate menu button"},
      {{"write-mem", "0400", "00"}, "Failed to write memory"},
      {{"write-mem-file", "0400", "screen.bin"}, "Failed to write memory from file"},
      {{"read-mem", "0400"}, "Failed to read memory"},
      {{"debug-reg"}, "Failed to read debug register"},
      {{"debug-reg-set", "FF"}, "Failed to write debug register"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"machine"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[1]);

    // The default reply is set again in each iteration, ahead of the run it applies to.
    device().SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
    Ran dropped = Run(args);
    EXPECT_EQ(dropped.status, 1) << dropped;
    EXPECT_EQ(dropped.out, "");
    // rfind(prefix, 0) == 0 is a starts-with check. Only the command's own headline and the "HTTP
    // request failed: " prefix are fixed, because the transport's detail after them can vary.
    EXPECT_EQ(dropped.err.rfind(FailureText(c.failure, {}) + "  - HTTP request failed: ", 0), 0u)
        << dropped.err;

    device().SetDefaultReply(Reply::Errors({"Not available on this hardware"}, 404));
    Ran refused = Run(args);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_EQ(refused.out, "");
    // When the device answers with errors, every command gives the same headline, "API returned
    // errors", and the device's message becomes the detail; the per-command failure text does not
    // appear.
    EXPECT_EQ(refused.err, FailureText("API returned errors", {"Not available on this hardware"}));

    Ran refused_json = RunJSON(args);
    EXPECT_EQ(refused_json.status, 1);
    EXPECT_EQ(ParseOut(refused_json),
              FailureJSON("API returned errors", {"Not available on this hardware"}));
  }
}

// Problems with the local file are found before the device is contacted: a path that does not
// exist, and a path that is a directory.
TEST_F(MachineTest, WriteMemFileLocalProblemsSendNothing) {
  Ran missing = Run({"machine", "write-mem-file", "0400", "gone/screen.bin"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, FailureText("File not found", {"gone/screen.bin"}));

  // --json is passed as a trailing flag here instead of through RunJSON, so the flag is also
  // accepted after the positional arguments.
  Ran missing_json = Run({"machine", "write-mem-file", "0400", "gone.bin", "--json"});
  EXPECT_EQ(missing_json.status, 1);
  EXPECT_EQ(ParseOut(missing_json), FailureJSON("File not found", {"gone.bin"}));

  // Writing dir.bin/x makes dir.bin a directory. The path exists, so the check gives "Failed to
  // write memory from file" with an open failure rather than "File not found".
  WriteLocal("dir.bin/x", "");
  Ran folder = Run({"machine", "write-mem-file", "0400", "dir.bin"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(
      folder.err.rfind(
          FailureText("Failed to write memory from file", {}) + "  - failed to open file: ", 0),
      0u)
      << folder.err;
  // This covers all three runs above: none of them may send a request.
  EXPECT_EQ(device().RequestCount(), 0u);
}

// One row of ReadMemDump. `memory` holds the raw bytes the fake device replies with. An empty
// `out` means the text output is not compared.
struct MachineDumpCase {
  const char* name;
  std::vector<std::string> args;  // after "machine read-mem"
  std::string memory;             // what the device returns
  std::string target;
  std::string out;
};

TEST_F(MachineTest, ReadMemDump) {
  std::string letters;
  // "A" to "T" is 20 bytes, which fills one 16-byte dump line and leaves 4 bytes for a second line
  // at $0410.
  for (char c = 'A'; c <= 'T'; ++c) letters += c;
  // Each dump line holds four hex digits of address and up to 16 bytes in two groups of eight,
  // padded to a fixed width, then the bytes as characters between bars. A non-printing byte such
  // as 0E is shown as '.'.
  const MachineDumpCase cases[] = {
      {"one byte, address typed in lower case",
       {"d020", "--length", "1"},
       "\x0E",
       "/v1/machine:readmem?address=D020&length=1",
       "Memory dump from $D020 (1 bytes)\n"
       "\n"
       "D020: 0E                                                |.|\n"},
      {"address with 0x",
       {"0xd020", "--length", "1"},
       "\x0E",
       "/v1/machine:readmem?address=D020&length=1",
       "Memory dump from $D020 (1 bytes)\n"
       "\n"
       "D020: 0E                                                |.|\n"},
      {"short last line",
       {"0400", "--length", "20"},
       letters,
       "/v1/machine:readmem?address=0400&length=20",
       "Memory dump from $0400 (20 bytes)\n"
       "\n"
       "0400: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  |ABCDEFGHIJKLMNOP|\n"
       "0410: 51 52 53 54                                       |QRST|\n"},
      {"a dollar sign",
       {"$0400", "--length", "2"},
       "ab",
       "/v1/machine:readmem?address=0400&length=2",
       "Memory dump from $0400 (2 bytes)\n"
       "\n"
       "0400: 61 62                                             |ab|\n"},
      {"default length",
       {"FF00"},
       std::string(256, '\x01'),
       "/v1/machine:readmem?address=FF00&length=256",
       ""},
  };
  for (const MachineDumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The readmem route and the request log are both reset for each row, so Seen() lists only this
    // row's request.
    device().On("GET", "/v1/machine:readmem", Reply::Raw(c.memory));
    device().ClearRequests();
    std::vector<std::string> args = {"machine", "read-mem"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran run = Run(args);
    EXPECT_EQ(run.status, 0) << run;
    // The default-length row replies with 256 bytes of 0x01. Only its request (length=256) is
    // checked, not the 16-line dump.
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, "");
    // Exactly one GET must be sent, with the address normalised to upper case and no prefix,
    // followed by the length.
    EXPECT_EQ(device().Seen(), std::vector<std::string>{"GET " + c.target});
  }
}

// A reply of another length than asked for would show or save bytes at addresses never read,
// or pass a short read off as the whole; it is refused however the bytes were to go out.
TEST_F(MachineTest, ReadMemRefusesAReplyOfTheWrongLength) {
  // `sent` is the number of 'M' bytes the fake device replies with; `detail` is the expected error
  // detail for that count.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "machine read-mem 0400"
    std::size_t sent;
    std::string detail;
  };
  const Case cases[] = {
      {"longer", {"--length", "16"}, 80, "the device sent 80 bytes for a read of 16 bytes"},
      {"shorter", {"--length", "16"}, 8, "the device sent 8 bytes for a read of 16 bytes"},
      {"empty", {"--length", "1"}, 0, "the device sent 0 bytes for a read of 1 bytes"},
      {"default length", {}, 2, "the device sent 2 bytes for a read of 256 bytes"},
      {"saved to a file", {"--length", "16", "-o", "mem.bin"}, 8,
       "the device sent 8 bytes for a read of 16 bytes"},
      {"saved to standard output", {"--length", "16", "-o", "-"}, 80,
       "the device sent 80 bytes for a read of 16 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device().On("GET", "/v1/machine:readmem", Reply::Raw(std::string(c.sent, 'M')));
    std::vector<std::string> args = {"machine", "read-mem", "0400"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, FailureText("Failed to read memory", {c.detail}));
    // A short or long reply must not create mem.bin, so the length check comes before anything is
    // written. With "-o -", the empty `out` above shows nothing reached standard output either.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work()) / "mem.bin"));

    // JSON mode reports the same headline and detail.
    EXPECT_EQ(ParseOut(RunJSON(args)), FailureJSON("Failed to read memory", {c.detail}));
  }
}

TEST_F(MachineTest, ReadMemJSON) {
  device().On("GET", "/v1/machine:readmem", Reply::Raw(std::string("\x01\xAB", 2)));
  Ran run = RunJSON({"machine", "read-mem", "$c000", "--length", "2"});
  EXPECT_EQ(run.status, 0) << run;
  // In JSON the address keeps its "$" and upper case, and the data is lower-case hex: bytes 0x01
  // 0xAB give "01ab". The exact text, indentation included, is compared.
  EXPECT_EQ(run.out, "{\n  \"address\": \"$C000\",\n  \"data\": \"01ab\",\n  \"length\": 2\n}\n");
}

TEST_F(MachineTest, DebugRegisterReadShowsTheReply) {
  // The value "1F" from the device's JSON reply is shown unchanged.
  device().On("GET", "/v1/machine:debugreg", Reply::JSON(R"({"value": "1F", "errors": []})"));
  Ran text = Run({"machine", "debug-reg"});
  EXPECT_EQ(text.status, 0) << text;
  EXPECT_EQ(text.out, "✓ Debug register read\n  value: 1F\n");
  EXPECT_EQ(device().Seen(), std::vector<std::string>{"GET /v1/machine:debugreg"});
  EXPECT_EQ(ParseOut(RunJSON({"machine", "debug-reg"})),
            StatusJSON("Debug register read", true, {{"value", "1F"}}));
}

// Each line fails argument checking: write-mem without data, write-mem-file without a file,
// read-mem without an address, a length that is not a number, debug-reg-set without a value, and a
// --length flag that reset does not take. Extra positional words are ignored, as in the first
// test, but unknown flags are not.
TEST_F(MachineTest, RefusedCommandLinesSendNothing) {
  const std::vector<std::vector<std::string>> lines = {
      {"machine", "write-mem", "0400"}, {"machine", "write-mem-file", "0400"},
      {"machine", "read-mem"},          {"machine", "read-mem", "0400", "--length", "lots"},
      {"machine", "debug-reg-set"},     {"machine", "reset", "--length", "2"},
  };
  for (const auto& line : lines) {
    Ran run = Run(line);
    EXPECT_EQ(run.status, 1) << line[1];
    EXPECT_EQ(run.out, "") << line[1];
  }
  EXPECT_EQ(device().RequestCount(), 0u);
}

// `message` is the failure headline and `error` its single detail line.
struct MachineRefusedCase {
  const char* name;
  std::vector<std::string> args;  // after "machine"
  std::string message;
  std::string error;
};

// Arguments the device would misread (as address 0, or past the top of memory) are refused
// before it is contacted.
TEST_F(MachineTest, BadAddressesDataAndValuesSendNothing) {
  WriteLocal("screen.bin", "HELLO");
  // This help suffix follows only malformed addresses; the range errors below use their own
  // wording.
  const char* const kHexHelp = ": use hex digits, such as D020, $D020 or 0xD020";
  // The range details come from simple counts. From $FFF0 through $FFFF is 16 bytes, so a read of
  // 32 reports "at most 16 fit". Two bytes of data at $FFFF leave room for 1. The 5-byte
  // screen.bin at $FFFE leaves room for 2. "10000" lies beyond $FFFF, and "100" is more than one
  // byte.
  const MachineRefusedCase cases[] = {
      {"letters",
       {"read-mem", "zzzz"},
       "Invalid address",
       std::string("invalid address \"zzzz\"") + kHexHelp},
      {"two prefixes",
       {"write-mem", "$0xd020", "05"},
       "Invalid address",
       std::string("invalid address \"$0xd020\"") + kHexHelp},
      {"above the top",
       {"read-mem", "10000"},
       "Invalid address",
       "address \"10000\" is above $FFFF"},
      {"read past the top",
       {"read-mem", "fff0", "--length", "32"},
       "Invalid address range",
       "32 bytes from $FFF0 run past $FFFF (at most 16 fit)"},
      {"no length",
       {"read-mem", "0400", "--length", "0"},
       "Invalid length",
       "--length 0 is not 1 or more"},
      {"write past the top",
       {"write-mem", "ffff", "0102"},
       "Invalid address range",
       "2 bytes from $FFFF run past $FFFF (at most 1 fit)"},
      {"file past the top",
       {"write-mem-file", "fffe", "screen.bin"},
       "Invalid address range",
       "5 bytes from $FFFE run past $FFFF (at most 2 fit)"},
      {"odd data",
       {"write-mem", "d020", "0"},
       "Invalid data",
       "invalid data \"0\": use pairs of hex digits, such as 01020A"},
      {"data not hex",
       {"write-mem", "d020", "zz"},
       "Invalid data",
       "invalid data \"zz\": use pairs of hex digits, such as 01020A"},
      {"register value too big",
       {"debug-reg-set", "100"},
       "Invalid value",
       "invalid value \"100\": use one byte in hex, such as FF or $0F"},
  };
  for (const MachineRefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"machine"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, FailureText(c.message, {c.error}));
  }
  // Checked once after the loop, so no row may have sent any request.
  EXPECT_EQ(device().RequestCount(), 0u);
}

}  // namespace
}  // namespace kelvo::app::testing
