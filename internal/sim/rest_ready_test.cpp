// The machine at its READY prompt over HTTP, as kelvo drives it: keys written into the
// keyboard buffer (or sent as input events) show on the screen by the next request, LOAD
// reads a disk image mounted on drive 8 into memory, RUN starts what is there and leaves
// later keys waiting.

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/cbm/image_builder_for_test.h"
#include "internal/sim/rest_fixture_for_test.h"
#include "internal/sim/screen_codes.h"

namespace kelvo::sim::testing {
namespace {

// A BASIC line "10 SYS2061" with the end of the program after it.
const std::string kBasicStub("\x01\x08\x0B\x08\x0A\x00\x9E\x32\x30\x36\x31\x00\x00\x00", 14);

class RestReadyTest : public RestFixture {
 protected:
  // The way kelvo types without input events: ten keys at a time into the buffer, the
  // count last, then a look at the count until the machine has taken them.
  void Type(std::string_view petscii) {
    while (!petscii.empty()) {
      const std::string_view batch = petscii.substr(0, 10);
      std::string hex;
      for (const char c : batch) hex += fmt::format("{:02X}", static_cast<std::uint8_t>(c));
      ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0277&data=" + hex).status, 200);
      ASSERT_EQ(
          Send("PUT", fmt::format("/v1/machine:writemem?address=C6&data={:02X}", batch.size()))
              .status,
          200);
      ASSERT_EQ(Memory("C6", 1), std::string(1, '\0'));
      petscii.remove_prefix(batch.size());
    }
  }
  std::string Memory(const std::string& address, int length) {
    return Send("GET",
                "/v1/machine:readmem?address=" + address + "&length=" + std::to_string(length))
        .body;
  }
  // The screen's rows from `first` on, as text, trailing spaces cut; one read of memory.
  std::vector<std::string> Rows(int first, int count) {
    const std::string screen = Memory("0400", 1000);
    std::vector<std::string> rows;
    for (int row = first; row < first + count; ++row) {
      std::string text;
      for (int column = 0; column < 40; ++column) {
        const std::uint8_t code = static_cast<std::uint8_t>(screen[row * 40 + column]);
        text += static_cast<char>(ScreenCodeToPetscii(code));
      }
      rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    return rows;
  }
  void MountDisk() {
    cbm::testing::TestDisk disk(cbm::DiskFormat::kD64, 35, "TEST DISK");
    disk.Add("NOTES", 0x81, "NOT A PROGRAM");
    disk.Add("PROG", 0x82,
             std::string("\x00\xC0"
                         "ABC",
                         5));
    disk.Add("BASIC", 0x82, kBasicStub);
    PutFile("/USB0/test.d64", disk.text());
    ASSERT_EQ(Send("PUT", "/v1/drives/a:mount?image=/USB0/test.d64").status, 200);
  }
};

TEST_F(RestReadyTest, TypedKeysShowAtTheCursorByTheNextRequest) {
  Type(
      "HELLO\x1C"
      "RED");
  EXPECT_EQ(Rows(5, 2), (std::vector<std::string>{"READY.", "HELLORED"}));
  const std::string colours = Memory("D8F0", 8);
  EXPECT_EQ(colours, std::string("\x0E\x0E\x0E\x0E\x0E\x02\x02\x02", 8));
  EXPECT_EQ(Memory("D3", 4), std::string("\x08\x00\x27\x06", 4));  // column, quote, length, row
}

struct ReadyCase {
  std::string name;
  std::string line;
  std::vector<std::string> rows;  // from the typed line on
  std::string address;            // where the loaded bytes must be; "" for none
  std::string bytes;
};
void PrintTo(const ReadyCase& c, std::ostream* os) { *os << c.name; }

class RestReadyLineTest : public RestReadyTest, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(RestReadyLineTest, ReturnRunsTheLine) {
  MountDisk();
  Type(GetParam().line + "\r");
  std::vector<std::string> expected = GetParam().rows;
  expected.insert(expected.begin(), GetParam().line);
  expected.push_back("");
  EXPECT_EQ(Rows(6, static_cast<int>(expected.size())), expected);
  // The cursor waits below the last row.
  EXPECT_EQ(static_cast<int>(Memory("D6", 1)[0]), 6 + static_cast<int>(expected.size()) - 1);
  if (!GetParam().address.empty()) {
    EXPECT_EQ(Memory(GetParam().address, static_cast<int>(GetParam().bytes.size())),
              GetParam().bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RestReadyLineTest,
    ::testing::Values(
        ReadyCase{"LoadToItsAddress",
                  "LOAD\"PROG\",8,1",
                  {"", "SEARCHING FOR PROG", "LOADING", "READY."},
                  "C000",
                  "ABC"},
        // Without ",1" the bytes go to the start of BASIC, and BASIC's end follows them.
        ReadyCase{"LoadToBasic",
                  "LOAD\"PROG\",8",
                  {"", "SEARCHING FOR PROG", "LOADING", "READY."},
                  "0801",
                  std::string("ABC\x00\x00", 5)},
        ReadyCase{"StarTakesTheFirstProgram",
                  "LOAD\"*\",8,1",
                  {"", "SEARCHING FOR *", "LOADING", "READY."},
                  "C000",
                  "ABC"},
        ReadyCase{"PatternWithDrivePrefix",
                  "LOAD\"0:P?O*\",8,1",
                  {"", "SEARCHING FOR 0:P?O*", "LOADING", "READY."},
                  "C000",
                  "ABC"},
        ReadyCase{"NotFound",
                  "LOAD\"NOTES\",8",
                  {"", "SEARCHING FOR NOTES", "?FILE NOT FOUND  ERROR", "READY."},
                  "",
                  ""},
        ReadyCase{"DriveOff",
                  "LOAD\"PROG\",9",
                  {"", "SEARCHING FOR PROG", "?DEVICE NOT PRESENT  ERROR", "READY."},
                  "",
                  ""},
        ReadyCase{"NoName", "LOAD\"\",8", {"?MISSING FILE NAME  ERROR", "READY."}, "", ""},
        ReadyCase{"Syntax", "HELLO", {"?SYNTAX  ERROR", "READY."}, "", ""},
        ReadyCase{"RunWithoutProgram", "RUN", {"", "READY."}, "", ""},
        ReadyCase{"Empty", "", {}, "", ""}),
    [](const ::testing::TestParamInfo<ReadyCase>& info) { return info.param.name; });

TEST_F(RestReadyTest, LoadToBasicMovesTheEndOfTheProgram) {
  MountDisk();
  Type("LOAD\"PROG\",8\r");
  EXPECT_EQ(Memory("2D", 2), std::string("\x04\x08", 2));
  EXPECT_EQ(Memory("AE", 2), std::string("\x04\x08", 2));
}

// 10 PRINT "HI{red}":REM GOTO, 20 GOTO 10, 30 END, linked from $0801, its end at $0822.
const std::string kListed(
    "\x11\x08\x0A\x00\x99\x20\x22\x48\x49\x1C\x22\x3A\x8F\x20\x89\x00"
    "\x1A\x08\x14\x00\x89\x20\x31\x30\x00\x20\x08\x1E\x00\x80\x00\x00\x00",
    33);

TEST_F(RestReadyTest, ListShowsTheProgramInMemory) {
  for (std::size_t i = 0; i < kListed.size(); i += 16) {
    std::string hex;
    for (const char c : kListed.substr(i, 16)) {
      hex += fmt::format("{:02X}", static_cast<std::uint8_t>(c));
    }
    ASSERT_EQ(
        Send("PUT", fmt::format("/v1/machine:writemem?address={:04X}&data={}", 0x0801 + i, hex))
            .status,
        200);
  }
  Type("LIST\r");
  // A colour code between quotes shows as its reverse character; the keywords spelled out.
  const std::vector<std::string> rows = Rows(6, 6);
  EXPECT_EQ(rows[0], "LIST");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2].substr(0, 12), "10 PRINT \"HI");
  EXPECT_EQ(rows[2].substr(13), "\":REM GOTO");
  EXPECT_EQ(rows[3], "20 GOTO 10");
  EXPECT_EQ(rows[4], "30 END");
  EXPECT_EQ(rows[5], "READY.");

  Type("LIST 20-\r");
  EXPECT_EQ(Rows(12, 5),
            (std::vector<std::string>{"LIST 20-", "", "20 GOTO 10", "30 END", "READY."}));
  Type("NEW\r");
  EXPECT_EQ(Memory("2D", 6), std::string("\x03\x08\x03\x08\x03\x08", 6));
  EXPECT_EQ(Memory("0801", 2), std::string(2, '\0'));
  Type("LIST\r");
  EXPECT_EQ(Rows(19, 4), (std::vector<std::string>{"READY.", "LIST", "", "READY."}));
}

TEST_F(RestReadyTest, AnEmptyDriveIsNotPresent) {
  Type("LOAD\"PROG\",8\r");
  EXPECT_EQ(Rows(8, 2),
            (std::vector<std::string>{"SEARCHING FOR PROG", "?DEVICE NOT PRESENT  ERROR"}));
}

TEST_F(RestReadyTest, RunStartsTheProgramAndLaterKeysWait) {
  MountDisk();
  Type("LOAD\"BASIC\",8\rRUN\r");
  EXPECT_EQ(Memory("0801", 12), kBasicStub.substr(2));
  const std::vector<std::string> before = Rows(0, 25);
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0277&data=41").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=C6&data=01").status, 200);
  EXPECT_EQ(Memory("C6", 1), "\x01");
  EXPECT_EQ(Rows(0, 25), before);

  // A reset brings READY back, with the banner, and the machine reads the keyboard again.
  ASSERT_EQ(Send("PUT", "/v1/machine:reset").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0277&data=41").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=C6&data=01").status, 200);
  EXPECT_EQ(Memory("C6", 1), std::string(1, '\0'));
  EXPECT_EQ(Rows(1, 6), (std::vector<std::string>{"    **** COMMODORE 64 BASIC V2 ****", "",
                                                  " 64K RAM SYSTEM  38911 BASIC BYTES FREE", "",
                                                  "READY.", "A"}));
}

TEST_F(RestReadyTest, PausedMachineTakesNoKeysUntilResumed) {
  ASSERT_EQ(Send("PUT", "/v1/machine:pause").status, 200);
  Send("PUT", "/v1/machine:writemem?address=0277&data=41");
  Send("PUT", "/v1/machine:writemem?address=C6&data=01");
  EXPECT_EQ(Memory("C6", 1), "\x01");
  ASSERT_EQ(Send("PUT", "/v1/machine:resume").status, 200);
  EXPECT_EQ(Memory("C6", 1), std::string(1, '\0'));
  EXPECT_EQ(Rows(6, 1), std::vector<std::string>{"A"});
}

// More keys in one batch than the buffer holds: the machine takes them as they are played.
TEST_F(RestReadyTest, InputEventsTypeThroughTheSameBuffer) {
  std::string events;
  for (const char* key :
       {"h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d", "1", "2", "3", "return"}) {
    events += std::string(events.empty() ? "" : ",") +
              R"({"kind": "keyboard", "transition": "tap", "inputs": [")" + key + R"("]})";
  }
  const std::string body = R"({"events": [)" + events + "]}";
  const std::string raw =
      "POST /v1/machine:input HTTP/1.1\r\nHost: device\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(RawExchange(port_, raw).status, 200);
  Elapse(std::chrono::milliseconds(1050));  // eleven taps, 100 ms each
  EXPECT_EQ(Rows(6, 1), (std::vector<std::string>{"HELLO WORLD"}));
  Elapse(std::chrono::milliseconds(500));
  EXPECT_EQ(Rows(6, 4),
            (std::vector<std::string>{"HELLO WORLD123", "?SYNTAX  ERROR", "READY.", ""}));
}

}  // namespace
}  // namespace kelvo::sim::testing
