/*
 * Tests the Ident service two ways: by calling IdentAnswer and IdentProduct directly with
 * IdentFacts built in place or taken from a Device, and by binding an IdentServer to a loopback
 * port and reaching it over UDP. The fixture gives each test a Device whose Storage lives in that
 * test's own scratch directory. The parameterized cases fix the echo rules: only a lower-case
 * "json" prefix asks for JSON, the echo is cut to 32 bytes, and quotes or bytes that are not UTF-8
 * still leave valid JSON. The server tests run the io_context on a second thread and stop the
 * server by posting Stop to that thread, as the header requires.
 */
#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include "internal/sim/ident.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/api/discover.h"
#include "internal/platform/scratch_for_test.h"
#include "internal/sim/device.h"
#include "internal/sim/storage.h"

namespace kelvo::sim {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

class IdentTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each device opens storage in a fresh scratch
  // directory and tests share no saved state.
  std::unique_ptr<Device> MakeDevice(DeviceOptions options) {
    Result<Storage> storage = Storage::Open(scratch_.path());
    EXPECT_TRUE(storage.has_value()) << storage.error();
    return std::make_unique<Device>(std::move(*storage), std::move(options));
  }

  platform::testing::ScratchDir scratch_;
};

// The JSON objects are compared as values, so key order does not matter. The password makes
// password_protected true, and unique_id comes from IdentFacts' default. The 22 bytes after "json"
// are under the 32-byte cut, so the whole tail comes back.
TEST_F(IdentTest, AJSONRequestGetsTheDevicesFieldsAndItsEcho) {
  std::unique_ptr<Device> device = MakeDevice({.password = "pw1", .hostname = "desk-c64"});
  const nlohmann::json answer =
      nlohmann::json::parse(IdentAnswer(IdentFactsOf(*device), "jsonkelvo-0123456789abcdef"));
  EXPECT_EQ(answer, nlohmann::json::parse(R"({
    "product": "C64 Ultimate (sim) (V1.45) 3.15", "firmware_version": "3.15",
    "fpga_version": "121", "core_version": "1.45", "hostname": "desk-c64",
    "menu_header": "*** C64 Ultimate (sim) (V1.45) 3.15 ***",
    "your_string": "kelvo-0123456789abcdef", "password_protected": true, "unique_id": "5137A0"
  })"));
}

// The version string carries the core's version on Ultimate 64 class hardware, the FPGA's
// elsewhere, as the device's own lines do.
TEST_F(IdentTest, ProductNamesTheCoreOrTheFPGA) {
  // u64_class defaults to true, so only `other` takes the FPGA form, and its answer also drops the
  // core_version key.
  const IdentFacts u64{.hostname = "a"};
  const IdentFacts other{.hostname = "a", .u64_class = false};
  EXPECT_EQ(IdentProduct(u64), "C64 Ultimate (sim) (V1.45) 3.15");
  EXPECT_EQ(IdentProduct(other), "C64 Ultimate (sim) 3.15 (121)");
  const nlohmann::json answer = nlohmann::json::parse(IdentAnswer(other, "json"));
  EXPECT_EQ(answer["product"], "C64 Ultimate (sim) 3.15 (121)");
  EXPECT_EQ(answer["menu_header"], "*** C64 Ultimate (sim) 3.15 (121) ***");
  EXPECT_FALSE(answer.contains("core_version"));
}

struct AnswerCase {
  const char* name;
  std::string datagram;
  std::string echo;  // "your_string" of a JSON answer; the plain answer's first field
  bool json;
};

// gtest prints this name instead of the raw datagram when a case fails; some datagrams are 300
// bytes long or are not UTF-8.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class IdentAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(IdentAnswerTest, AnswersEveryDatagram) {
  const AnswerCase& c = GetParam();
  // With no password set, the JSON answer has no password_protected key at all. The firmware
  // appears both in the plain answer's header and in firmware_version.
  const IdentFacts facts{.hostname = "desk-c64", .firmware = FirmwareVersion::k3_14};
  const std::string answer = IdentAnswer(facts, c.datagram);
  if (!c.json) {
    // The plain answer is echo, host name and menu header joined by commas. An empty datagram
    // therefore starts with a comma, for example ",desk-c64,*** ... ***".
    EXPECT_EQ(answer, c.echo + ",desk-c64,*** C64 Ultimate (sim) (V1.45) 3.14 ***");
    return;
  }
  // With allow_exceptions false, a bad answer gives a discarded value instead of a throw, so the
  // ASSERT can report the raw answer.
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  ASSERT_TRUE(parsed.is_object()) << answer;
  // The "?" default makes a missing key fail differently from an empty echo (the JSONWithoutEcho
  // case).
  EXPECT_EQ(parsed.value("your_string", "?"), c.echo);
  EXPECT_FALSE(parsed.contains("password_protected"));
  EXPECT_EQ(parsed.value("firmware_version", ""), "3.14");
}

// An upper-case "JSON" gets a plain answer that echoes all four bytes. In the JSON cases the
// 32-byte cut applies to the bytes after the prefix: 40 'x' come back as 32.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, IdentAnswerTest,
    ::testing::Values(
        AnswerCase{"JSONWithoutEcho", "json", "", true},
        AnswerCase{"EchoCutAt32", "json" + std::string(40, 'x'), std::string(32, 'x'), true},
        AnswerCase{"QuoteInEchoStaysValidJSON", "json\"}\\", "\"}\\", true},
        AnswerCase{"BytesThatAreNoUTF8", "json\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd", true},
        AnswerCase{"UpperCaseIsNoJSONRequest", "JSON", "JSON", false},
        AnswerCase{"Plain", "hello", "hello", false}, AnswerCase{"Empty", "", "", false},
        AnswerCase{"PlainCutAt32", std::string(300, 'y'), std::string(32, 'y'), false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// The service on a loopback port, found by kelvo's own discovery.
TEST_F(IdentTest, KelvosDiscoveryFindsTheService) {
  std::unique_ptr<Device> device = MakeDevice({.hostname = "desk-c64"});
  asio::io_context io;
  // Port 0 lets the system pick a port, and Start returns the one it bound.
  IdentServer server(io, *device, {"127.0.0.1", 0});
  Result<std::uint16_t> port = server.Start();
  ASSERT_TRUE(port.has_value()) << port.error();
  std::thread thread([&] { io.run(); });

  // A hostile datagram first: the service goes on answering.
  {
    // The probe socket is bound to a system-chosen port and closed at the end of the block. The
    // 4000-byte datagram goes out before discovery, so a failure here shows the service stopped
    // answering after it.
    udp::socket probe(io, udp::endpoint(udp::v4(), 0));
    probe.send_to(asio::buffer(std::string(4000, '\xff')),
                  udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), *port));
  }
  Result<api::DiscoverResult> found = api::Discover({.targets = {{"127.0.0.1", *port}},
                                                     .wait = std::chrono::milliseconds(500),
                                                     .token = api::NewIdentToken()});
  // Stop runs on the io thread. run() returns once no work is left, which lets the join finish.
  // The results are checked only after the join: an ASSERT that returned while the thread was
  // still joinable would end the program when the std::thread is destroyed.
  asio::post(io, [&] { server.Stop(); });
  thread.join();
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_EQ(found->devices.size(), 1u);
  EXPECT_EQ(found->devices[0].reply.hostname, "desk-c64");
  EXPECT_EQ(found->devices[0].reply.unique_id, "5137A0");
  EXPECT_EQ(found->devices[0].addresses, std::vector<std::string>{"127.0.0.1"});
}

// The io_context never runs here; Start binds before returning, so the clash shows at once.
TEST_F(IdentTest, APortInUseIsAnError) {
  std::unique_ptr<Device> device = MakeDevice({});
  asio::io_context io;
  IdentServer first(io, *device, {"127.0.0.1", 0});
  Result<std::uint16_t> port = first.Start();
  ASSERT_TRUE(port.has_value()) << port.error();
  IdentServer second(io, *device, {"127.0.0.1", *port});
  Result<std::uint16_t> again = second.Start();
  ASSERT_FALSE(again.has_value());
  // rfind(..., 0) == 0 checks that the error starts with the prefix; the system's reason after it
  // is not fixed.
  EXPECT_EQ(again.error().rfind("listen on 127.0.0.1:" + std::to_string(*port) + ": ", 0), 0u)
      << again.error();
}

}  // namespace
}  // namespace kelvo::sim
