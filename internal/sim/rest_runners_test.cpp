// Runners, streams and device information over HTTP: programs placed in memory, SID and
// CRT checks, stream names, and the simulated device's identity.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"
#include "internal/sim/rest_handlers.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;
using nlohmann::json;

// A PSID v2 header: data at $7C, load address from the data, `songs` tunes, start song 1.
std::string SIDFile(int songs, const std::string& data) {
  std::string header(0x7C, '\0');
  header.replace(0, 4, "PSID");
  header[0x05] = 2;
  header[0x07] = 0x7C;
  header[0x0F] = static_cast<char>(songs);
  header[0x11] = 1;
  // The data goes right after the header. Its first two bytes are the load address, so the tune
  // below built on "\x00\x10" is read back from $1000.
  return header + data;
}

// A cartridge with one 8 KiB ROM chip.
std::string CRTFile() {
  std::string header(0x40, '\0');
  header.replace(0, 16, "C64 CARTRIDGE   ");
  header[0x13] = 0x40;
  header[0x15] = 0x01;
  header.replace(0x20, 4, "GAME");
  std::string chip(0x10, '\0');
  chip.replace(0, 4, "CHIP");
  chip[0x06] = 0x20;
  chip[0x07] = 0x10;
  chip[0x0C] = static_cast<char>(0x80);
  chip[0x0E] = 0x20;
  // The chip's 0x2000 filler bytes follow its header; the broken cases below cut one byte from
  // them or drop the chip altogether.
  return header + chip + std::string(0x2000, '\xAA');
}

class RestRunnersTest : public RestFixture {
 protected:
  // Reads `length` bytes at a hex address through the readmem route and returns the raw reply
  // body, so a test can compare memory byte for byte.
  std::string Memory(const std::string& address, int length) {
    return Send("GET",
                "/v1/machine:readmem?address=" + address + "&length=" + std::to_string(length))
        .body;
  }
};

TEST_F(RestRunnersTest, ProgramsArePlacedAtTheirLoadAddress) {
  // 10 PRINT"HI"
  const std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22\x48\x49\x22\x00\x00\x00", 14);
  // The body is the whole file. Its first two bytes are the load address, low byte first, and only
  // the rest reaches memory, as the check at $0801 shows.
  HTTPReply upload = Post("/v1/runners:load_prg", program);
  ASSERT_EQ(upload.status, 200) << upload;
  EXPECT_EQ(Memory("0801", 12), program.substr(2));

  // Stored under one spelling and asked for under another; the run still succeeds with the path's
  // case changed.
  PutFile("/USB0/Tools/mon.prg", std::string("\x00\xC0\x78\x60", 4));
  ASSERT_EQ(Send("PUT", "/v1/runners:run_prg?file=/usb0/tools/MON.PRG").status, 200);
  EXPECT_EQ(Memory("C000", 2), "\x78\x60");
  // The machine was reset first: BASIC's NEW cleared the program link at $0801, the rest
  // of RAM stays.
  EXPECT_EQ(Memory("0801", 12), std::string(2, '\0') + program.substr(4));
}

TEST_F(RestRunnersTest, ProgramsAreLoadedWhateverTheyHold) {
  struct Case {
    std::string name;
    std::string body;
    std::string address;
    std::string memory;
  };
  // What reaches memory; bytes past $FFFF are left out.
  const Case cases[] = {
      {"OneByte", std::string("\x01", 1), "0801", std::string(2, '\0')},
      {"OnlyAnAddress", std::string("\x00\xC0", 2), "C000", std::string(1, '\0')},
      {"PastTheTop", std::string("\xFF\xFF\x01\x02", 4), "FFFF", std::string("\x01", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes through run_prg, which resets the machine before its bytes land, and even
    // these degenerate bodies get 200 with no errors.
    HTTPReply reply = Post("/v1/runners:run_prg", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Errors(), Errors{});
    EXPECT_EQ(Memory(c.address, static_cast<int>(c.memory.size())), c.memory);
  }
  // A missing file on PUT gives the runners' own 404 text, not the file system's message; compare
  // the MOD player below.
  HTTPReply missing = Send("PUT", "/v1/runners:load_prg?file=/USB0/none.prg");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Errors(), Errors{"Cannot open file"});
}

TEST_F(RestRunnersTest, SIDNeedsItsHeaderAndAValidSong) {
  const std::string tune = SIDFile(3, std::string("\x00\x10\xA9\x00\x60", 5));
  // The tune has three songs, so 3 is the last valid number. The cases show 4 refused with 400 and
  // 257 with a different 500 reply.
  ASSERT_EQ(Post("/v1/runners:sidplay?songnr=3", tune).status, 200);
  EXPECT_EQ(Memory("1000", 3), std::string("\xA9\x00\x60", 3));
  struct Case {
    std::string target;
    std::string body;
    int status;
    std::string error;
  };
  // A wrong signature is a format error, whether it is RSID with a short body or an unknown one.
  // Data that runs past the top of memory from its load address gets its own 415 text.
  const Case cases[] = {
      {"/v1/runners:sidplay?songnr=4", tune, 400, "Invalid Song Number Requested"},
      {"/v1/runners:sidplay?songnr=257", tune, 500, "Undefined subsystem command"},
      {"/v1/runners:sidplay", "RSID" + std::string(10, '\0'), 415, "Error detected in file format"},
      {"/v1/runners:sidplay", "XSID" + tune.substr(4), 415, "Error detected in file format"},
      {"/v1/runners:sidplay", SIDFile(1, std::string("\xF0\xFF", 2) + std::string(32, '\xEA')), 415,
       "SID File Memory Rollover"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    HTTPReply reply = Post(c.target, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Errors(), Errors{c.error});
  }
  // A song number of 0 or less plays the default song.
  EXPECT_EQ(Post("/v1/runners:sidplay?songnr=-5", tune).status, 200);
  PutFile("/SD/music/tune.sid", tune);
  EXPECT_EQ(Send("PUT", "/v1/runners:sidplay?file=/SD/music/tune.sid").status, 200);
  HTTPReply missing = Send("PUT", "/v1/runners:sidplay?file=/SD/none.sid");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Errors(), Errors{"Cannot open file"});
}

TEST_F(RestRunnersTest, CartridgesNeedTheirSignatureAndChips) {
  const std::string cartridge = CRTFile();
  ASSERT_EQ(Post("/v1/runners:run_crt", cartridge).status, 200);
  {
    // Machine state is read under the device mutex, which Route also holds while handlers run. The
    // name shown is the one in the cartridge header.
    std::lock_guard lock(device().mutex);
    EXPECT_EQ(device().machine.started, "cartridge GAME");
  }
  const std::string broken[] = {
      std::string(0x60, 'x'), cartridge.substr(0, cartridge.size() - 1),  // last chip cut short
      cartridge.substr(0, 0x40),                                          // no chip at all
  };
  for (const std::string& file : broken) {
    HTTPReply reply = Post("/v1/runners:run_crt", file);
    EXPECT_EQ(reply.status, 415);
    EXPECT_EQ(reply.Errors(), Errors{"Error detected in file format"});
  }
  // A file shorter than the signature fails as a read error with 500, not as a format error with
  // 415.
  HTTPReply short_file = Post("/v1/runners:run_crt", "C64 CARTRIDGE");
  EXPECT_EQ(short_file.status, 500);
  EXPECT_EQ(short_file.Errors(), Errors{"Read operation on file failed"});
}

TEST_F(RestRunnersTest, ModPlayerTakesAnyFileThatExists) {
  // ModPlay checks no content, so four bytes make a playable file. A missing one gets the file
  // system's error text passed through unchanged, unlike the other runners.
  PutFile("/USB0/a.mod", "M.K.");
  EXPECT_EQ(Send("PUT", "/v1/runners:modplay?file=/USB0/a.mod").status, 200);
  HTTPReply missing = Send("PUT", "/v1/runners:modplay?file=/USB0/b.mod");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Errors(), Errors{"FILE DOESN'T EXIST"});
}

TEST_F(RestRunnersTest, StreamsCheckTheirNameAndAddress) {
  // Stream names match without regard to case. The slots are indexed video 0, audio 1 and debug 2,
  // as the checks below read them.
  ASSERT_EQ(Send("PUT", "/v1/streams/debug:start?ip=10.0.0.2").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/streams/VIDEO:start?ip=10.0.0.2:6000").status, 200);
  {
    std::lock_guard lock(device().mutex);
    EXPECT_EQ(device().streams[0].destination, "10.0.0.2:6000");
    EXPECT_FALSE(device().streams[2].active);  // video took the debug stream's place
  }
  // Without a port, the audio stream takes its own default, 11001.
  ASSERT_EQ(Send("PUT", "/v1/streams/audio:start?ip=pc.local").status, 200);
  {
    std::lock_guard lock(device().mutex);
    EXPECT_EQ(device().streams[1].destination, "pc.local:11001");
  }
  EXPECT_EQ(Send("PUT", "/v1/streams/audio:stop").status, 200);
  // An unknown name is refused with 404 for stop as well as for start.
  HTTPReply unknown = Send("PUT", "/v1/streams/radio:start?ip=1.2.3.4");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.Errors(), Errors{"Unrecognized stream name 'radio'"});
  EXPECT_EQ(Send("PUT", "/v1/streams/radio:stop").Errors(),
            Errors{"Unrecognized stream name 'radio'"});
  // With no ip at all, the route's required parameter is missing, so Route answers 400 before the
  // handler runs; an empty ip, below, does reach it.
  EXPECT_EQ(Send("PUT", "/v1/streams/video:start").status, 400);
  // No address: the stream's address in the "Data Streams" setting.
  ASSERT_EQ(Send("PUT", "/v1/streams/audio:start?ip=").status, 200);
  {
    std::lock_guard lock(device().mutex);
    EXPECT_EQ(device().streams[1].destination, "239.0.1.65:11001");
  }
  // The setting's path is percent-encoded; Route decodes it into call.addressed before the configs
  // handler sees it.
  ASSERT_EQ(
      Send("PUT", "/v1/configs/data%20streams/stream%20audio%20to?value=10.0.0.9:7000").status,
      200);
  ASSERT_EQ(Send("PUT", "/v1/streams/audio:start?ip=").status, 200);
  {
    std::lock_guard lock(device().mutex);
    EXPECT_EQ(device().streams[1].destination, "10.0.0.9:7000");
  }

  // Starting video stops debug before its address is looked at: a refused start too.
  ASSERT_EQ(Send("PUT", "/v1/streams/debug:start?ip=10.0.0.2").status, 200);
  // Port 0 is refused, as StreamAddressTest shows, yet the debug stream is already stopped by
  // then.
  EXPECT_EQ(Send("PUT", "/v1/streams/video:start?ip=1.2.3.4:0").Errors(),
            Errors{"Invalid Parameter"});
  std::lock_guard lock(device().mutex);
  EXPECT_FALSE(device().streams[2].active);
}

TEST(StreamAddressTest, HostEndsAtTheFirstColonAndThePortIsADecimalNumber) {
  struct Case {
    std::string ip;
    std::optional<std::string> destination;  // host:port, nothing for 400
  };
  const Case cases[] = {
      {"10.0.0.2", "10.0.0.2:11000"},
      {"10.0.0.2:6000", "10.0.0.2:6000"},
      {"pc.local:6000x", "pc.local:6000"},  // trailing text passed over
      {"10.0.0.2:", "10.0.0.2:11000"},      // no digits: the default port
      {"10.0.0.2:abc", "10.0.0.2:11000"},
      {"fe80::1:6000", "fe80:11000"},  // the host ends at the first colon
      {"10.0.0.2:1:2", "10.0.0.2:1"},
      {"10.0.0.2:007", "10.0.0.2:7"},  // decimal, not octal
      {"10.0.0.2:0", std::nullopt},
      {"10.0.0.2:00", std::nullopt},
      {"10.0.0.2:65536", std::nullopt},
      {":6000", ":6000"},  // no host: the caller's resolve error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    // 11000 is the default port handed in; the cases show it used whenever the text after the
    // host's colon has no leading digits.
    const std::optional<rest::StreamAddress> address = rest::ParseStreamAddress(c.ip, 11000);
    ASSERT_EQ(address.has_value(), c.destination.has_value());
    if (address) {
      EXPECT_EQ(address->host + ":" + std::to_string(address->port), *c.destination);
    }
  }
}

TEST_F(RestRunnersTest, InfoNamesASimulatedDevice) {
  // Only the product name is pinned; the version and identity fields are checked for type alone.
  const json info = Send("GET", "/v1/info").JSON();
  EXPECT_EQ(info["product"], "C64 Ultimate (sim)");
  for (const char* key :
       {"firmware_version", "fpga_version", "core_version", "hostname", "unique_id"}) {
    EXPECT_TRUE(info[key].is_string()) << key;
  }
  EXPECT_EQ(info["errors"], json::array());
}

}  // namespace
}  // namespace kelvo::sim::testing
