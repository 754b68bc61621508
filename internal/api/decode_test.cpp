/*
 * Tests DecodeResponse against a table of replies. Each case gives status, reason, body and kind,
 * and the errors and data decoding must yield; all four Response fields are compared. Further
 * tests check RepairJSONStrings on bytes in and out of JSON strings, and the nesting limit of
 * ParseJSONObject. A last test runs the deepest reply that is still accepted through parsing,
 * encoding and display on a thread with a 1 MiB stack, which RunOnStack builds with pthreads.
 */
#include "internal/api/decode.h"

#include <ostream>
#include <pthread.h>

#include <functional>

#include <gtest/gtest.h>

#include "internal/api/json_reader.h"
#include "internal/output/json_writer.h"

namespace kelvo::api {
namespace {

// One reply and what decoding it must give. The kind defaults to kJSON, so only the byte routes
// name it.
struct DecodeCase {
  const char* name;
  int status;
  std::string reason;
  std::string body;
  std::vector<std::string> errors;
  // The expected Data: every key of the reply except an errors array of texts, which moves to
  // Errors.
  Map data;
  BodyKind kind = BodyKind::kJSON;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Parametrised by DecodeCase; the cases are instantiated below, each under its name.
class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  // The status text is built with StatusText, so the code shows twice in the expected errors: 500
  // with "Internal Server Error" gives "HTTP 500: 500 Internal Server Error".
  Response response = DecodeResponse(c.status, StatusText(c.status, c.reason), c.body, c.kind);
  EXPECT_EQ(response.StatusCode, c.status);
  // RawBody must keep the body byte for byte whatever else happens, even when errors are added.
  EXPECT_EQ(response.RawBody, c.body);
  EXPECT_EQ(response.Errors, c.errors);
  EXPECT_EQ(response.Data, c.data);
}

// A failure status without device texts always gets the HTTP line. For example, an errors array
// that is empty on a 400 leaves Errors empty, so "HTTP 400: 400 Bad Request" is added, while
// "path" stays in Data. An errors key holding text, an object or null is no list and stays in
// Data. On a failure status, a body that is no JSON object gets only the HTTP line. A 100-byte
// page shows its first 40 bytes and then "...". Numbers all come back as doubles, and a later
// duplicate key wins.
INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeTest,
    ::testing::Values(
        DecodeCase{"empty_object", 200, "OK", "{}", {}, {}},
        DecodeCase{"no_content", 204, "No Content", "", {}, {}},
        DecodeCase{"server_error_without_body",
                   500,
                   "Internal Server Error",
                   "",
                   {"HTTP 500: 500 Internal Server Error"},
                   {}},
        DecodeCase{"device_error_keeps_its_text",
                   404,
                   "Not Found",
                   R"({"errors": ["File not found"]})",
                   {"File not found"},
                   {}},
        DecodeCase{"empty_errors_on_failure_status",
                   400,
                   "Bad Request",
                   R"({"errors": [], "path": "/x"})",
                   {"HTTP 400: 400 Bad Request"},
                   {{"path", "/x"}}},
        DecodeCase{"html_page_on_failure_status",
                   404,
                   "Not Found",
                   "<html>Not here</html>",
                   {"HTTP 404: 404 Not Found"},
                   {}},
        DecodeCase{"device_reason_phrase", 423, "Unknown", "", {"HTTP 423: 423 Unknown"}, {}},
        DecodeCase{"status_line_without_reason", 503, "", "", {"HTTP 503: 503"}, {}},
        DecodeCase{"redirect_is_no_success",
                   301,
                   "Moved Permanently",
                   "",
                   {"HTTP 301: 301 Moved Permanently"},
                   {}},
        DecodeCase{"success_with_device_errors",
                   200,
                   "OK",
                   R"({"errors": ["odd"], "a": 1})",
                   {"odd"},
                   {{"a", 1.0}}},
        DecodeCase{"password_refused",
                   403,
                   "Forbidden",
                   R"({"errors": ["Forbidden."]})",
                   {"Forbidden."},
                   {}},
        DecodeCase{"only_text_errors_in_order",
                   200,
                   "OK",
                   R"({"errors": ["a", 1, "b", null, {"x": 1}, ["c"], true, "d"]})",
                   {"a", "b", "d"},
                   {}},
        DecodeCase{"errors_as_text_stays_in_data",
                   200,
                   "OK",
                   R"({"errors": "boom"})",
                   {},
                   {{"errors", "boom"}}},
        DecodeCase{"errors_as_object_on_failure",
                   500,
                   "Internal Server Error",
                   R"({"errors": {"a": "b"}})",
                   {"HTTP 500: 500 Internal Server Error"},
                   {{"errors", Map{{"a", "b"}}}}},
        DecodeCase{
            "errors_null_stays", 200, "OK", R"({"errors": null})", {}, {{"errors", nullptr}}},
        DecodeCase{
            "raw_memory", 200, "OK", std::string("\x00\x01\xFF{\"", 5), {}, {}, BodyKind::kBytes},
        DecodeCase{"empty_memory_read", 200, "OK", "", {}, {}, BodyKind::kBytes},
        DecodeCase{"memory_read_refused",
                   400,
                   "Bad Request",
                   R"({"errors": ["Invalid length"]})",
                   {"Invalid length"},
                   {},
                   BodyKind::kBytes},
        DecodeCase{"bytes_where_json_belongs",
                   200,
                   "OK",
                   std::string("\x00\x01\xFF{\"", 5),
                   {R"(the reply is not a JSON object: "\x00\x01\xff{\"")"},
                   {}},
        DecodeCase{"another_servers_page",
                   200,
                   "OK",
                   "<html><body>It works!</body></html>",
                   {R"(the reply is not a JSON object: "<html><body>It works!</body></html>")"},
                   {}},
        DecodeCase{"long_page_shows_its_start",
                   200,
                   "OK",
                   std::string(100, 'x'),
                   {"the reply is not a JSON object: \"" + std::string(40, 'x') + "\"..."},
                   {}},
        DecodeCase{"empty_success",
                   200,
                   "OK",
                   "",
                   {"the reply is empty where a JSON object was expected"},
                   {}},
        DecodeCase{"raw_text",
                   200,
                   "OK",
                   "plain text",
                   {R"(the reply is not a JSON object: "plain text")"},
                   {}},
        DecodeCase{
            "json_array", 200, "OK", "[1, 2]", {R"(the reply is not a JSON object: "[1, 2]")"}, {}},
        DecodeCase{
            "json_text", 200, "OK", "\"a\"", {R"(the reply is not a JSON object: "\"a\"")"}, {}},
        DecodeCase{
            "json_null", 200, "OK", "null", {R"(the reply is not a JSON object: "null")"}, {}},
        DecodeCase{
            "json_null_on_failure", 404, "Not Found", "null", {"HTTP 404: 404 Not Found"}, {}},
        DecodeCase{"truncated_object",
                   200,
                   "OK",
                   R"({"a": )",
                   {R"(the reply is JSON cut short: "{\"a\": ")"},
                   {}},
        DecodeCase{"truncated_object_on_failure",
                   500,
                   "Unknown",
                   R"({"errors": ["x")",
                   {"HTTP 500: 500 Unknown"},
                   {}},
        DecodeCase{"trailing_garbage",
                   200,
                   "OK",
                   R"({"a": 1} x)",
                   {R"(the reply is not a JSON object: "{\"a\": 1} x")"},
                   {}},
        DecodeCase{"byte_order_mark",
                   200,
                   "OK",
                   "\xEF\xBB\xBF{\"a\": 1}",
                   {R"(the reply is not a JSON object: "\xef\xbb\xbf{\"a\": 1}")"},
                   {}},
        DecodeCase{
            "whitespace_only", 200, "OK", " \n", {R"(the reply is not a JSON object: " \n")"}, {}},
        DecodeCase{"nested_too_deep",
                   200,
                   "OK",
                   std::string(65, '[') + std::string(65, ']'),
                   {"the reply nests deeper than 64 levels: \"" + std::string(40, '[') + "\"..."},
                   {}},
        DecodeCase{"numbers_are_doubles",
                   200,
                   "OK",
                   R"({"i": 1541, "neg": -3, "f": 0.5, "e": 1e3, "u": 18446744073709551615,
                       "huge": 123456789012345678901234567890})",
                   {},
                   {{"i", 1541.0},
                    {"neg", -3.0},
                    {"f", 0.5},
                    {"e", 1000.0},
                    {"u", 18446744073709551615.0},
                    {"huge", 123456789012345678901234567890.0}}},
        DecodeCase{"out_of_range_number",
                   200,
                   "OK",
                   R"({"x": 1e400})",
                   {R"(the reply is not a JSON object: "{\"x\": 1e400}")"},
                   {}},
        DecodeCase{
            "nested_values",
            200,
            "OK",
            R"({"drives": [{"a": {"enabled": true, "bus_id": 8, "rom": null,
                       "partitions": [{"id": 0, "path": "/USB0/"}]}}], "errors": []})",
            {},
            {{"drives",
              List{Map{{"a", Map{{"enabled", true},
                                 {"bus_id", 8.0},
                                 {"rom", nullptr},
                                 {"partitions", List{Map{{"id", 0.0}, {"path", "/USB0/"}}}}}}}}}}},
        DecodeCase{"later_duplicate_key_wins",
                   200,
                   "OK",
                   R"({"a": 1, "b": {"c": 1, "c": 2}, "a": "x"})",
                   {},
                   {{"a", "x"}, {"b", Map{{"c", 2.0}}}}},
        DecodeCase{"duplicate_errors_key",
                   400,
                   "Bad Request",
                   R"({"errors": ["first"], "errors": ["second"]})",
                   {"second"},
                   {}},
        DecodeCase{
            "invalid_utf8_replaced",
            200,
            "OK",
            "{\"name\": \"GAME\xA0\xFF.D64\", \"k\xC3\": \"ok\", \"errors\": [\"bad \xE2\x82\"]}",
            {"bad \xEF\xBF\xBD\xEF\xBF\xBD"},
            {{"name", "GAME\xEF\xBF\xBD\xEF\xBF\xBD.D64"}, {"k\xEF\xBF\xBD", "ok"}}},
        DecodeCase{
            "escapes_and_surrogates",
            200,
            "OK",
            R"({"a": "\u00e9\ud83d\ude00", "b": "\ud800", "c": "\udc00x", "d": "\ud800\u0041", "e": "\"\\\/"})",
            {},
            {{"a", "\xC3\xA9\xF0\x9F\x98\x80"},
             {"b", "\xEF\xBF\xBD"},
             {"c", "\xEF\xBF\xBDx"},
             {"d",
              "\xEF\xBF\xBD"
              "A"},
             {"e", "\"\\/"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairJSONStringsTest, ReplacesOnlyBadBytesInsideStrings) {
  struct Case {
    std::string in, out;
  };
  // r is what each bad byte inside a string turns into.
  const std::string r = "\xEF\xBF\xBD";
  // Each bad byte inside a string becomes its own r: the two-byte overlong case gives two, and the
  // three-byte surrogate gives three. After an escaped quote the string goes on, so the byte after
  // it is replaced. After an escaped backslash the next quote closes the string, so the trailing
  // byte is left.
  for (const Case& c : {
           Case{"\"ok \xC3\xA9 \xF0\x9F\x98\x80\"", "\"ok \xC3\xA9 \xF0\x9F\x98\x80\""},
           Case{"\"\xC0\x80\"", "\"" + r + r + "\""},                  // overlong
           Case{"\"\xED\xA0\x80\"", "\"" + r + r + r + "\""},          // UTF-16 surrogate
           Case{"\"\xF4\x90\x80\x80\"", "\"" + r + r + r + r + "\""},  // past U+10FFFF
           Case{"\"\xE2\x82\"", "\"" + r + r + "\""},                  // cut short
           Case{"\"\xE2\x82"
                "A\"",
                "\"" + r + r + "A\""},
           Case{"\"a\\\"\xFF\"", "\"a\\\"" + r + "\""},             // escaped quote
           Case{"\"a\\\\\"\xFF", "\"a\\\\\"\xFF"},                  // string ended
           Case{"\xFF{\"a\":\"b\"}\xFE", "\xFF{\"a\":\"b\"}\xFE"},  // outside strings
           Case{"\"\\ud800\\udc00\"", "\"\\ud800\\udc00\""},
           Case{"\"\\uD800\"", "\"\\uFFFD\""},
           Case{"\"\\uDFFF\\uD800\"", "\"\\uFFFD\\uFFFD\""},
           Case{"\"\\u12\"", "\"\\u12\""},  // left to the parser
           Case{"\"\\", "\"\\"},
       }) {
    // The input is streamed after the check so that a failure names its case.
    EXPECT_EQ(RepairJSONStrings(c.in), c.out) << c.in;
  }
}

// A reply object whose member "a" holds arrays, `depth` levels in all.
std::string Nested(std::size_t depth) {
  // The outer object counts as one level, so depth - 1 brackets are nested inside it: depth 3
  // gives {"a": [[]]}. Depth must be at least 1.
  return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Exactly kMaxReplyDepth levels must parse, while one level more fails, as do 4000 and 10000.
TEST(ParseJSONObjectTest, RefusesNestingBeyondTheLimit) {
  EXPECT_TRUE(ParseJSONObject(Nested(kMaxReplyDepth)));
  for (std::size_t depth : {kMaxReplyDepth + 1, std::size_t{4000}, std::size_t{10000}}) {
    EXPECT_FALSE(ParseJSONObject(Nested(depth))) << depth;
  }
  // A million open brackets that are never closed must be refused as well.
  EXPECT_FALSE(ParseJSONObject(std::string(1000000, '[')));
}

// Runs `work` on a thread whose stack is `bytes` long.
void RunOnStack(std::size_t bytes, std::function<void()> work) {
  // A pthread is used because std::thread offers no way to set the stack size.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // needs. It gets `work` back through the void* argument.
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  // Passing &work is valid because the join below waits for the thread before `work` leaves scope.
  ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
  // The attributes are destroyed only after the join, once the thread has finished with them.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// What the commands do with the deepest reply taken must fit the 1 MiB main-thread stack of a
// Windows program; a reply 4000 levels deep used to overflow it while being written as JSON.
TEST(ParseJSONObjectTest, TheDeepestReplyIsWrittenShownAndFreedOnASmallStack) {
  // 1 << 20 bytes is 1 MiB.
  RunOnStack(1 << 20, [] {
    // Parsing, moving into a Value, encoding, display and finally the freeing of the nested data
    // when the lambda ends all run on the small stack.
    std::optional<Map> data = ParseJSONObject(Nested(kMaxReplyDepth));
    ASSERT_TRUE(data);
    Value value(std::move(*data));
    Result<std::string> json = output::EncodeJSON(value);
    ASSERT_TRUE(json);
    // Even the deepest accepted reply encodes to less than 16 KiB.
    EXPECT_LT(json->size(), 16u * 1024);
    // DisplayForm shows a map as map[key:value] and empty arrays as bare brackets, so the expected
    // text is the same nesting as the input.
    EXPECT_EQ(output::DisplayForm(value), "map[a:" + std::string(kMaxReplyDepth - 1, '[') +
                                              std::string(kMaxReplyDepth - 1, ']') + "]");
  });
}

}  // namespace
}  // namespace kelvo::api
