/*
 * Checks FormURL by tables. FormsTheTarget compares the request target for each route and
 * parameter set, SplitsTheAuthority the host, port, authority and text for several bases, and
 * IsRefused the exact message for each rejected URL. PrintTo makes a failing case print its name
 * only. ParsesTypedQueries checks how a typed query decodes into keys and ordered value lists.
 */
#include "internal/api/url.h"

#include <ostream>
#include <gtest/gtest.h>

#include "internal/api/query.h"

namespace kelvo::api {
namespace {

// Most cases share this base; its ":80" appears in the expected error texts.
constexpr std::string_view kBase = "http://localhost:80";

struct URLCase {
  const char* name;
  std::string_view base;
  std::string route;
  Query query;
  std::string target;  // what goes on the request line
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const URLCase& c, std::ostream* os) { *os << c.name; }

class FormURLTest : public ::testing::TestWithParam<URLCase> {};

TEST_P(FormURLTest, FormsTheTarget) {
  const URLCase& c = GetParam();
  // The route is appended to the base as it stands, so a route needs its own leading "/".
  Result<RequestURL> url = FormURL(c.base, c.route, c.query);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->target, c.target);
}

// Each instance is named after its case's name field, so names must be unique and valid test
// names. The cases trace the rules: "mount_sorted_and_encoded" sorts image before mode and writes
// "/" as %2F in values while the path keeps it; "keys_in_byte_order" puts "B" (0x42) before "a"
// and "b", and the 0xC3 key last; "request_value_replaces_typed_one" drops both typed mode values,
// and the bare "z" gains "=".
INSTANTIATE_TEST_SUITE_P(
    Routes, FormURLTest,
    ::testing::Values(
        URLCase{"plain", kBase, "/v1/version", {}, "/v1/version"},
        URLCase{"mount_sorted_and_encoded",
                kBase,
                "/v1/drives/8:mount",
                {{"mode", "readonly"}, {"image", "/usb0/games.d64"}},
                "/v1/drives/8:mount?image=%2Fusb0%2Fgames.d64&mode=readonly"},
        URLCase{"create_d64",
                kBase,
                "/v1/files//usb0/newdisk.d64:create_d64",
                {{"tracks", "35"}, {"diskname", "MY DISK"}},
                "/v1/files//usb0/newdisk.d64:create_d64?diskname=MY+DISK&tracks=35"},
        URLCase{"readmem",
                kBase,
                "/v1/machine:readmem",
                {{"length", "1000"}, {"address", "0400"}},
                "/v1/machine:readmem?address=0400&length=1000"},
        URLCase{"empty_map_adds_no_mark", kBase, "/v1/runners:sidplay", {}, "/v1/runners:sidplay"},
        URLCase{"space_in_value", kBase, "/v1/x", {{"file", "/usb0/a b.d64"}},
                "/v1/x?file=%2Fusb0%2Fa+b.d64"},
        URLCase{"form_encoding_of_every_kind",
                kBase,
                "/v1/x",
                {{"v", "~-._ az09/:?&=+%\xC3\xA9\x01"}},
                "/v1/x?v=~-._+az09%2F%3A%3F%26%3D%2B%25%C3%A9%01"},
        URLCase{"keys_in_byte_order",
                kBase,
                "/v1/x",
                {{"b", "1"}, {"\xC3\xA9", "2"}, {"a", "3"}, {"B", "4"}},
                "/v1/x?B=4&a=3&b=1&%C3%A9=2"},
        URLCase{"wildcards_and_double_slash_kept", kBase, "/v1/files//usb0/games/*.d64:info", {},
                "/v1/files//usb0/games/*.d64:info"},
        URLCase{"no_dot_segment_removal", kBase, "/v1/files//usb0/a/../b.d64:info", {},
                "/v1/files//usb0/a/../b.d64:info"},
        URLCase{"space_escaped_in_path", kBase, "/v1/files//usb0/a b.d64:info", {},
                "/v1/files//usb0/a%20b.d64:info"},
        URLCase{"non_ascii_escaped_upper_case", kBase, "/v1/files//usb0/\xC3\xA4\xFF.d64", {},
                "/v1/files//usb0/%C3%A4%FF.d64"},
        URLCase{"bytes_not_allowed_in_a_path", kBase, "/v1/x\"<>\\^`{|}[]", {},
                "/v1/x%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        URLCase{"sub_delims_colon_at_kept", kBase, "/v1/x!$&'()*+,;=:@", {},
                "/v1/x!$&'()*+,;=:@"},
        URLCase{"typed_escapes_kept_as_typed", kBase, "/v1/files//usb0/a%20b%2f.d64", {},
                "/v1/files//usb0/a%20b%2f.d64"},
        URLCase{"question_mark_starts_query", kBase, "/v1/files//usb0/x?y.d64:info", {},
                "/v1/files//usb0/x?y.d64:info"},
        URLCase{"typed_query_escaped_where_needed", kBase, "/v1/x?a b=\xC3\xA9/?", {},
                "/v1/x?a%20b=%C3%A9/?"},
        URLCase{"empty_typed_query_kept", kBase, "/v1/x?", {}, "/v1/x?"},
        URLCase{"typed_query_merged_and_sorted",
                kBase,
                "/v1/files//usb0/x?b=2&a=1:info",
                {{"c", "3"}},
                "/v1/files//usb0/x?a=1%3Ainfo&b=2&c=3"},
        URLCase{"request_value_replaces_typed_one", kBase, "/v1/x?mode=a&mode=b&z",
                {{"mode", "readonly"}}, "/v1/x?mode=readonly&z="},
        URLCase{"typed_values_decoded_then_encoded", kBase, "/v1/x?a+b=c%20d&&k=1&k=2",
                {{"z", "1"}}, "/v1/x?a+b=c+d&k=1&k=2&z=1"},
        URLCase{"fragment_dropped", kBase, "/v1/files//usb0/a#b.d64:info", {},
                "/v1/files//usb0/a"},
        URLCase{"fragment_after_query_dropped", kBase, "/v1/x?a=1#frag", {{"b", "2"}},
                "/v1/x?a=1&b=2"},
        URLCase{"empty_route", kBase, "", {}, "/"},
        URLCase{"empty_route_with_query", kBase, "", {{"a", "1"}}, "/?a=1"},
        URLCase{"ipv6_host", "http://[::1]:8080", "/v1/version", {}, "/v1/version"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every base is joined with "/v1/x#frag" and {a: "/"}, so each text ends in "/v1/x?a=%2F", with
// the fragment dropped and the value encoded.
TEST(FormURLTest, SplitsTheAuthority) {
  struct Case {
    std::string_view base;
    std::string host, port, authority, text;
  };
  for (const Case& c : {
           Case{"http://localhost:80", "localhost", "80", "localhost:80",
                "http://localhost:80/v1/x?a=%2F"},
           Case{"http://10.0.0.7:08080", "10.0.0.7", "8080", "10.0.0.7:08080",
                "http://10.0.0.7:08080/v1/x?a=%2F"},
           Case{"http://device", "device", "80", "device", "http://device/v1/x?a=%2F"},
           Case{"HTTP://device:", "device", "80", "device:", "http://device:/v1/x?a=%2F"},
           Case{"http://[::1]:8080", "::1", "8080", "[::1]:8080", "http://[::1]:8080/v1/x?a=%2F"},
           Case{"http://[fe80::1%25eth0]:80", "fe80::1%eth0", "80", "[fe80::1%25eth0]:80",
                "http://[fe80::1%25eth0]:80/v1/x?a=%2F"},
       }) {
    Result<RequestURL> url = FormURL(c.base, "/v1/x#frag", {{"a", "/"}});
    ASSERT_TRUE(url) << c.base << ": " << url.error();
    EXPECT_EQ(url->host, c.host) << c.base;
    EXPECT_EQ(url->port, c.port) << c.base;
    EXPECT_EQ(url->authority, c.authority) << c.base;
    EXPECT_EQ(url->text, c.text) << c.base;
  }
}

struct BadURLCase {
  const char* name;
  std::string_view base;
  std::string route;
  std::string error;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const BadURLCase& c, std::ostream* os) { *os << c.name; }

class BadURLTest : public ::testing::TestWithParam<BadURLCase> {};

TEST_P(BadURLTest, IsRefused) {
  const BadURLCase& c = GetParam();
  // Each refusal is given a non-empty query, yet the expected errors quote only base plus route,
  // since the parameters are never part of the parsed text.
  Result<RequestURL> url = FormURL(c.base, c.route, {{"a", "1"}});
  // The streamed text is evaluated only when the assertion fails, which is when url holds a value.
  ASSERT_FALSE(url) << url->text;
  EXPECT_EQ(url.error(), c.error);
}

// "route_without_slash" fails as the port ":80v1" because the joined text has no "/" after "80";
// "port_too_large" fails at its last digit, when the value reaches 65536; "lone_percent" quotes
// "%" with the two bytes after it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BadURLTest,
    ::testing::Values(
        BadURLCase{"negative_port", "http://localhost:-1", "/v1/version",
                   R"(parse "http://localhost:-1/v1/version": invalid port ":-1" after host)"},
        BadURLCase{"port_too_large", "http://localhost:65536", "/v1/version",
                   R"(parse "http://localhost:65536/v1/version": invalid port ":65536" after host)"},
        BadURLCase{"lone_percent", kBase, "/v1/files//usb0/100%.d64:info",
                   R"(parse "http://localhost:80/v1/files//usb0/100%.d64:info": invalid URL escape "%.d")"},
        BadURLCase{"percent_at_end", kBase, "/v1/x%",
                   R"(parse "http://localhost:80/v1/x%": invalid URL escape "%")"},
        BadURLCase{"short_escape", kBase, "/v1/x%4",
                   R"(parse "http://localhost:80/v1/x%4": invalid URL escape "%4")"},
        BadURLCase{"bad_escape_in_query", kBase, "/v1/x?a=%zz",
                   R"(parse "http://localhost:80/v1/x?a=%zz": invalid URL escape "%zz")"},
        BadURLCase{"bad_escape_in_fragment", kBase, "/v1/x#%g0",
                   R"(parse "http://localhost:80/v1/x#%g0": invalid URL escape "%g0")"},
        BadURLCase{"control_character", kBase, "/v1/files//usb0/a\nb",
                   R"(parse "http://localhost:80/v1/files//usb0/a\nb": invalid control character in URL)"},
        BadURLCase{"delete_character", kBase, "/v1/x\x7F",
                   R"(parse "http://localhost:80/v1/x\x7f": invalid control character in URL)"},
        BadURLCase{"space_in_host", "http://my device:80", "/v1/version",
                   R"(parse "http://my device:80/v1/version": invalid character " " in host name)"},
        BadURLCase{"empty_host", "http://:80", "/v1/version",
                   R"(parse "http://:80/v1/version": missing host)"},
        BadURLCase{"user_information", "http://user@device:80", "/v1/version",
                   R"(parse "http://user@device:80/v1/version": user information in the host is not supported)"},
        BadURLCase{"unclosed_ipv6", "http://[::1:80", "/v1/version",
                   R"(parse "http://[::1:80/v1/version": missing ']' in host)"},
        BadURLCase{"route_without_slash", kBase, "v1/version",
                   R"(parse "http://localhost:80v1/version": invalid port ":80v1" after host)"},
        BadURLCase{"other_scheme", "ftp://device:21", "/v1/version",
                   R"(parse "ftp://device:21/v1/version": unsupported protocol scheme "ftp")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueryTest, ParsesTypedQueries) {
  QueryValues expected = {{"a b", {"c d", ""}}, {"k", {"="}}, {"%zz", {""}}};
  // "+" and "%20" both decode to a space, "&&" adds nothing, a key without "=" gets an empty
  // value, repeated keys collect their values in order, and the undecodable "%zz" is kept as
  // typed.
  EXPECT_EQ(ParseQuery("a+b=c%20d&&a%20b&k=%3D&%zz"), expected);
  // An empty query yields no keys at all.
  EXPECT_EQ(ParseQuery(""), QueryValues());
}

}  // namespace
}  // namespace kelvo::api
