/*
 * Checks the bus-to-name look-up in two ways. DriveNameOnBus gets parsed replies directly, one
 * case at a time. DriveAddress runs against a TestDevice that answers GET /v1/drives, so the tests
 * can count the requests it sends. The shared kDrives reply puts a, b, the IEC drive and the
 * printer on buses 8, 9, 11 and 4, which leaves bus 10 empty for the not-found cases. The failure
 * cases replace the device's answer with an error reply, a non-JSON page or a dropped connection,
 * and then inspect the Result that the look-up hands back.
 */
#include "internal/api/drive_address.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/api/json_reader.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::api {
namespace {

using kelvo::testing::Misbehaviour;
using kelvo::testing::Reply;
using kelvo::testing::TestDevice;

// What the device lists: two floppies, the IEC drive and the printer, each on its own bus.
constexpr char kDrives[] = R"({"drives": [
  {"a": {"enabled": true, "bus_id": 8, "type": "1541", "rom": "1541.rom",
         "image_file": "", "image_path": ""}},
  {"b": {"enabled": false, "bus_id": 9, "type": "1541"}},
  {"IEC Drive": {"enabled": false, "bus_id": 11, "type": "DOS emulation",
                 "partitions": [{"id": 0, "path": "/USB0/"}]}},
  {"Printer Emulation": {"enabled": false, "bus_id": 4}}
], "errors": []})";

// One table row. name labels the generated test, reply is the raw JSON text parsed before the
// call, and expected is nullopt wherever no drive should be found.
struct BusCase {
  const char* name;
  const char* reply;
  std::uint64_t bus;
  std::optional<std::string> expected;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }

class DriveNameOnBusTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(DriveNameOnBusTest, FindsTheDriveOnTheBus) {
  // A case whose JSON does not parse stops here, so a typo in a reply shows up as a parse failure
  // rather than as a wrong answer.
  std::optional<Map> reply = ParseJSONObject(GetParam().reply);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(DriveNameOnBus(*reply, GetParam().bus), GetParam().expected);
}

// The last four cases cover replies of an odd shape: a drive name that is none of the known ones,
// a bus_id given as text, drives given as an object instead of a list, and no drives key at all.
// Each must give nullopt rather than a name.
INSTANTIATE_TEST_SUITE_P(
    Replies, DriveNameOnBusTest,
    ::testing::Values(
        BusCase{"FirstFloppy", kDrives, 8, "a"}, BusCase{"SecondFloppy", kDrives, 9, "b"},
        BusCase{"IecDrive", kDrives, 11, "softiec"},
        BusCase{"PrinterIsNoDrive", kDrives, 4, std::nullopt},
        BusCase{"NoDriveOnBus", kDrives, 10, std::nullopt},
        BusCase{"SoftiecByName", R"({"drives": [{"SoftIEC": {"bus_id": 10}}]})", 10, "softiec"},
        BusCase{"UnknownNameSkipped", R"({"drives": [{"tape": {"bus_id": 8}}]})", 8, std::nullopt},
        BusCase{"BusIdAsTextIgnored", R"({"drives": [{"a": {"bus_id": "8"}}]})", 8, std::nullopt},
        BusCase{"DrivesNotAList", R"({"drives": {"a": {"bus_id": 8}}})", 8, std::nullopt},
        BusCase{"NoDrivesKey", R"({})", 8, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriveAddressTest, LooksUpBusNumbersOnly) {
  TestDevice device;
  device.On("GET", "/v1/drives", Reply::JSON(kDrives));
  Client client = NewClient(device.host(), device.port(), false);

  // "08" still reads as bus 8, so leading zeros are accepted. Each call sends its own request,
  // since nothing is kept between look-ups, which is why two requests are counted below.
  EXPECT_EQ(DriveAddress(client, "9"), "b");
  EXPECT_EQ(DriveAddress(client, "08"), "a");
  ASSERT_EQ(device.RequestCount(), 2u);
  EXPECT_EQ(device.LastRequest().target, "/v1/drives");

  device.ClearRequests();
  // Only plain digits count as a bus number. A letter after them, a sign, a leading space or empty
  // text all come back as typed, and the request count stays at 0.
  for (const char* typed : {"a", "softiec", "8a", "-8", "+8", " 8", ""}) {
    EXPECT_EQ(DriveAddress(client, typed), typed);
  }
  EXPECT_EQ(device.RequestCount(), 0u);
}

TEST(DriveAddressTest, KeepsTheNumberNoDriveSitsOn) {
  TestDevice device;
  device.On("GET", "/v1/drives", Reply::JSON(kDrives));
  Client client = NewClient(device.host(), device.port(), false);
  // Bus 10 is free in kDrives, so after its one look-up the typed number itself comes back as the
  // address.
  EXPECT_EQ(DriveAddress(client, "10"), "10");
  EXPECT_EQ(device.RequestCount(), 1u);
}

// A list that cannot be had is no answer: its outcome comes back for the caller to report.
TEST(DriveAddressTest, AFailedLookUpComesBack) {
  // An empty errors list marks a case where the transport itself must fail. Otherwise it holds the
  // device errors that the reply is expected to carry, such as the single line made from the
  // non-JSON 404 page.
  struct Case {
    const char* name;
    Reply reply;
    std::vector<std::string> errors;  // the device's; none: the transport failed
  };
  const Case cases[] = {
      {"DeviceErrors", Reply::Errors({"Forbidden."}, 403), {"Forbidden."}},
      {"NotJson", Reply::Raw("<html></html>", 404, "text/html"), {"HTTP 404: 404 Not Found"}},
      {"NoReply", Reply::Misbehave(Misbehaviour::kCloseWithoutReply), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device;
    device.On("GET", "/v1/drives", c.reply);
    Client client = NewClient(device.host(), device.port(), false);
    // Bus 10 matches nothing, so a list that was read would give "10". A failed look-up must
    // instead land on the error side.
    DriveLookup lookup = DriveAddress(client, "10");
    ASSERT_FALSE(lookup);
    const Result<Response>& outcome = lookup.error();
    // With no device errors expected, the inner Result must itself be an error carrying the
    // transport's prefix. Otherwise the reply arrived, and its Errors list is compared.
    if (c.errors.empty()) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().rfind("HTTP request failed: Get ", 0), 0u) << outcome.error();
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(outcome->Errors, c.errors);
    }
    // Exactly one request is sent even when it fails, so DriveAddress does not retry.
    EXPECT_EQ(device.RequestCount(), 1u);
  }
}

}  // namespace
}  // namespace kelvo::api
