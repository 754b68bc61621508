/*
 * Tests the pure Ident functions. A table of datagrams checks which replies ParseIdentReply
 * accepts against a fixed token and which fields it fills. Further tests check the shape of the
 * token and request, a table of target texts for ParseIdentTarget, and how AddIdentReply and
 * SortFoundDevices merge and order replies by unique id or address. Each test builds its own
 * inputs, so no state is shared between tests.
 */
#include "internal/api/ident.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::api {

// Failures show the reply's fields by name.
void PrintTo(const IdentReply& r, std::ostream* os) {
  *os << "{hostname=" << r.hostname << " product=" << r.product << " firmware=" << r.firmware_version
      << " unique_id=" << r.unique_id << " password=" << r.password_protected << "}";
}

namespace {

// This has the same shape NewIdentToken produces: "kelvo-" followed by 16 hex digits.
constexpr char kToken[] = "kelvo-00112233aabbccdd";

// A reply as an Ultimate 64 sends it, laid out like its REST bodies.
constexpr char kU64Reply[] = R"({
  "product" : "Ultimate 64-II (V1.4A) 3.15",
  "firmware_version" : "3.15",
  "fpga_version" : "122",
  "core_version" : "1.4A",
  "hostname" : "U64-Lab",
  "menu_header" : "*** Ultimate 64-II 3.15 ***",
  "your_string" : "kelvo-00112233aabbccdd",
  "password_protected" : true,
  "unique_id" : "8D1F02"
})";

// An expected value of nullopt means the datagram must be rejected.
struct ReplyCase {
  const char* name;
  std::string datagram;
  std::optional<IdentReply> expected;
};

// These are the fields ParseIdentReply must read from kU64Reply.
IdentReply U64() {
  return {.hostname = "U64-Lab",
          .product = "Ultimate 64-II (V1.4A) 3.15",
          .firmware_version = "3.15",
          .fpga_version = "122",
          .core_version = "1.4A",
          .menu_header = "*** Ultimate 64-II 3.15 ***",
          .unique_id = "8D1F02",
          .password_protected = true};
}

// Builds a reply with no unique_id and no password_protected, echoing the given text as
// your_string.
std::string WithToken(const std::string& echo) {
  return R"({"product": "C64 Ultimate 1.1.0", "hostname": "C64-Ultimate-0A0B0C", "your_string": ")" +
         echo + R"("})";
}

std::vector<ReplyCase> ReplyCases() {
  // Every field other than hostname and product keeps its default, which is what a reply without
  // those keys must yield.
  IdentReply c64u{.hostname = "C64-Ultimate-0A0B0C", .product = "C64 Ultimate 1.1.0"};
  // TokenPrefixOnly shows that a prefix of the token is not enough. CutShort keeps only the first
  // 60 characters, so the object never closes. Garbage is built with an explicit length of 5, so
  // its bytes after the zero byte are kept.
  return {
      {"AllFields", kU64Reply, U64()},
      {"NoPasswordNoUniqueId", WithToken(kToken), c64u},
      {"WrongToken", WithToken("kelvo-ffffffffffffffff"), std::nullopt},
      {"TokenPrefixOnly", WithToken("kelvo-0011"), std::nullopt},
      {"NoToken", R"({"product": "C64 Ultimate", "hostname": "x"})", std::nullopt},
      {"TokenNotText", R"({"product": "C64 Ultimate", "your_string": 7})", std::nullopt},
      {"NoProduct", R"({"hostname": "x", "your_string": "kelvo-00112233aabbccdd"})", std::nullopt},
      {"ProductNotText", R"({"product": ["x"], "your_string": "kelvo-00112233aabbccdd"})",
       std::nullopt},
      {"PasswordFlagNotSwitch",
       R"({"product": "U", "password_protected": "yes", "your_string": "kelvo-00112233aabbccdd"})",
       std::nullopt},
      {"PasswordFalse",
       R"({"product": "U", "password_protected": false, "your_string": "kelvo-00112233aabbccdd"})",
       IdentReply{.product = "U"}},
      {"UnknownFieldsIgnored",
       R"({"product": "U", "extra": {"a": 1}, "your_string": "kelvo-00112233aabbccdd"})",
       IdentReply{.product = "U"}},
      // The firmware does not escape strings: a quote in the host name breaks the reply.
      {"UnescapedQuote",
       R"({"product": "U", "hostname": "my "c64"", "your_string": "kelvo-00112233aabbccdd"})",
       std::nullopt},
      // The answer to any request not starting with "json".
      {"PlainTextAnswer", "kelvo-00112233aabbccdd,U64-Lab,*** Ultimate 64-II 3.15 ***",
       std::nullopt},
      {"CutShort", std::string(kU64Reply).substr(0, 60), std::nullopt},
      {"NotAnObject", R"(["kelvo-00112233aabbccdd"])", std::nullopt},
      {"Empty", "", std::nullopt},
      {"Garbage", std::string("\xff\x00\x13{\"", 5), std::nullopt},
  };
}

// Makes a failing case report show the case name instead of raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class IdentReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(IdentReplyTest, TrustsOnlyTheDevicesAnswerToOurToken) {
  const ReplyCase& c = GetParam();
  EXPECT_EQ(ParseIdentReply(c.datagram, kToken), c.expected);
}

// The case names become the test-name suffixes, so each one must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Replies, IdentReplyTest, ::testing::ValuesIn(ReplyCases()),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                           return info.param.name;
                         });

TEST(IdentRequestTest, CarriesTheTokenAfterJSON) {
  const std::string token = NewIdentToken();
  // 22 is the 6 characters of "kelvo-" plus 16 hex digits.
  EXPECT_EQ(token.size(), 22u);
  EXPECT_EQ(token.rfind("kelvo-", 0), 0u);
  // Two calls draw fresh random bits, so the tokens differ.
  EXPECT_NE(token, NewIdentToken());
  EXPECT_EQ(IdentRequest(token), "json" + token);
  // The device echoes 32 bytes at most; a longer token could never match.
  EXPECT_EQ(IdentRequest(std::string(40, 'a')), "json" + std::string(32, 'a'));
}

struct TargetCase {
  const char* name;
  const char* text;
  std::optional<IdentTarget> expected;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class IdentTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(IdentTargetTest, ReadsAddressAndPort) {
  const TargetCase& c = GetParam();
  Result<IdentTarget> target = ParseIdentTarget(c.text);
  if (!c.expected) {
    ASSERT_FALSE(target.has_value()) << target->host;
    // Every failure message must quote the text it refused.
    EXPECT_NE(target.error().find(c.text), std::string::npos) << target.error();
    return;
  }
  ASSERT_TRUE(target.has_value()) << target.error();
  EXPECT_EQ(*target, *c.expected);
}

// IPv6 fails on its colons, and Blank fails on its space, in ParseIdentTarget.
INSTANTIATE_TEST_SUITE_P(
    Texts, IdentTargetTest,
    ::testing::Values(TargetCase{"Address", "192.168.1.64", IdentTarget{"192.168.1.64", 64}},
                      TargetCase{"Broadcast", "192.168.1.255", IdentTarget{"192.168.1.255", 64}},
                      TargetCase{"Name", "c64u.local", IdentTarget{"c64u.local", 64}},
                      TargetCase{"WithPort", "127.0.0.1:6400", IdentTarget{"127.0.0.1", 6400}},
                      TargetCase{"PortZero", "127.0.0.1:0", std::nullopt},
                      TargetCase{"PortTooBig", "127.0.0.1:65536", std::nullopt},
                      TargetCase{"PortNotNumber", "127.0.0.1:http", std::nullopt},
                      TargetCase{"EmptyPort", "127.0.0.1:", std::nullopt},
                      TargetCase{"Empty", "", std::nullopt},
                      TargetCase{"IPv6", "fe80::1", std::nullopt},
                      TargetCase{"Blank", "c64 u", std::nullopt}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

// The repeated lab reply from .70 adds no second address. The lab's two addresses come back
// sorted, and Office sorts first by host name.
TEST(FoundDevicesTest, OneEntryPerUniqueIdWithEveryAddress) {
  IdentReply lab = U64();
  IdentReply office = U64();
  office.hostname = "Office";
  office.unique_id = "000001";
  std::vector<FoundDevice> found;
  AddIdentReply(found, lab, "192.168.1.70");  // Wi-Fi
  AddIdentReply(found, office, "192.168.1.9");
  AddIdentReply(found, lab, "192.168.1.64");  // Ethernet
  AddIdentReply(found, lab, "192.168.1.70");  // the same reply through a second broadcast
  SortFoundDevices(found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].reply.hostname, "Office");
  EXPECT_EQ(found[0].addresses, std::vector<std::string>{"192.168.1.9"});
  EXPECT_EQ(found[1].reply, lab);
  EXPECT_EQ(found[1].addresses, (std::vector<std::string>{"192.168.1.64", "192.168.1.70"}));
}

TEST(FoundDevicesTest, WithoutUniqueIdTheAddressTellsDevicesApart) {
  IdentReply anonymous{.hostname = "C64", .product = "C64 Ultimate 1.1.0"};
  std::vector<FoundDevice> found;
  AddIdentReply(found, anonymous, "10.0.0.2");
  AddIdentReply(found, anonymous, "10.0.0.3");
  AddIdentReply(found, anonymous, "10.0.0.2");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].addresses, std::vector<std::string>{"10.0.0.2"});
  EXPECT_EQ(found[1].addresses, std::vector<std::string>{"10.0.0.3"});
}

// A second reply from the same device replaces the stored one, so the changed password flag shows.
TEST(FoundDevicesTest, TheLatestReplySpeaksForTheDevice) {
  IdentReply before = U64();
  IdentReply after = U64();
  after.password_protected = false;
  std::vector<FoundDevice> found;
  AddIdentReply(found, before, "10.0.0.2");
  AddIdentReply(found, after, "10.0.0.2");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].reply.password_protected);
}

}  // namespace
}  // namespace kelvo::api
