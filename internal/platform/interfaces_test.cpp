#include "internal/platform/interfaces.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kelvo::platform {
namespace {

struct BroadcastCase {
  const char* name;
  std::uint32_t address;
  unsigned prefix;
  const char* broadcast;
};

void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.name; }

class BroadcastAddressTest : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastAddressTest, SetsEveryHostBit) {
  const BroadcastCase& c = GetParam();
  EXPECT_EQ(BroadcastAddress({"eth0", c.address, c.prefix}), c.broadcast);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, BroadcastAddressTest,
    ::testing::Values(BroadcastCase{"Slash24", 0xC0A80114, 24, "192.168.1.255"},
                      BroadcastCase{"Slash16", 0xAC100A05, 16, "172.16.255.255"},
                      BroadcastCase{"Slash23OddThirdByte", 0x0A000301, 23, "10.0.3.255"},
                      BroadcastCase{"Slash30", 0x0A000005, 30, "10.0.0.7"},
                      BroadcastCase{"Slash0", 0x0A000005, 0, "255.255.255.255"},
                      BroadcastCase{"PointToPointHasNone", 0x0A000005, 31, ""},
                      BroadcastCase{"SingleHostHasNone", 0x0A000005, 32, ""}),
    [](const ::testing::TestParamInfo<BroadcastCase>& info) { return info.param.name; });

TEST(IPv4InterfacesTest, ListsOnlyAddressesThatCanBroadcast) {
  Result<std::vector<IPv4Interface>> list = ListIPv4Interfaces();
  ASSERT_TRUE(list.has_value()) << list.error();
  for (const IPv4Interface& network : *list) {
    // Loopback never broadcasts; 127/8 turning up would mean the filter broke.
    EXPECT_NE(network.address >> 24, 127u) << network.name;
    EXPECT_LE(network.prefix_length, 32u) << network.name;
  }
}

TEST(IPv4InterfacesTest, FormatsDottedQuads) {
  EXPECT_EQ(FormatIPv4(0x7F000001), "127.0.0.1");
  EXPECT_EQ(FormatIPv4(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(FormatIPv4(0), "0.0.0.0");
}

}  // namespace
}  // namespace kelvo::platform
