// Keyboard and joystick injection over HTTP: every refusal of a batch with the device's
// text, the keys that reach the C64's keyboard buffer, what stays held, and where the route
// does not exist.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;
using nlohmann::json;

// Fixture helpers built on RestFixture: hand-made POSTs to the input route, one-event batches,
// batches of taps, and memory reads that show what reached the C64.
class RestInputTest : public RestFixture {
 protected:
  // A POST with a Content-Length body of the given type ("" for no Content-Type line).
  HTTPReply PostInput(const std::string& body, const std::string& type = "application/json") {
    // The request is written by hand instead of through Send, so a case can leave out the
    // Content-Type line or give it any text, which the refusal cases need.
    std::string raw = "POST /v1/machine:input HTTP/1.1\r\nHost: device\r\n";
    if (!type.empty()) raw += "Content-Type: " + type + "\r\n";
    // Content-Length is the body's byte count, so the 4097-space body arrives whole and the
    // route's own size check answers.
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return RawExchange(port_, raw);
  }
  // A batch of one event.
  HTTPReply PostEvent(const std::string& event) {
    // The event text is inserted unchanged, so callers pass one whole JSON object.
    return PostInput(R"({"events": [)" + event + "]}");
  }
  // One tap event per key.
  static std::string TapEach(const std::vector<std::string>& keys) {
    // For {"1", "2"} this yields two tap objects joined by ", "; the separator is added only once
    // `events` holds something, so there is no leading comma.
    std::string events;
    for (const std::string& key : keys) {
      events += std::string(events.empty() ? "" : ", ") +
                R"({"kind": "keyboard", "transition": "tap", "inputs": [")" + key + R"("]})";
    }
    return events;
  }
  // Returns the raw readmem body: `length` bytes from the hex `address`, so Memory("C6", 1)
  // compares against a one-character string. $C6 holds the count of keys in the C64 keyboard
  // buffer, and $0277 is the buffer.
  std::string Memory(const std::string& address, int length) {
    return Send("GET",
                "/v1/machine:readmem?address=" + address + "&length=" + std::to_string(length))
        .body;
  }
};

TEST_F(RestInputTest, BatchesAreRefusedWithTheDeviceTexts) {
  struct Case {
    std::string name;
    std::string type;
    std::string body;
    std::string error;
  };
  // An event without `inputs` or `port`. The trailing ", " lets a case append fields, and
  // key.substr(0, key.size() - 2) strips it for the "no inputs" case.
  const std::string key = R"("kind": "keyboard", "transition": "tap", )";
  const std::string stick = R"("kind": "joystick", "transition": "tap", )";
  // Nine names: one more than a keyboard event allows (8) and two more than a joystick event
  // allows (7). Both limits use this list.
  const std::string nine_keys = R"(["a","b","c","d","e","f","g","h","i"])";
  std::string many_events = R"({"events": [)";
  // 65 release_all events, one more than the 64 a batch may hold.
  for (int i = 0; i < 65; ++i)
    many_events += std::string(i ? "," : "") + R"({"kind":"release_all"})";
  many_events += "]}";
  // Body-level refusals. Each case sets its own Content-Type, and its error must be the only entry
  // in `errors`.
  const Case cases[] = {
      {"charset", "application/json; charset=utf-8", R"({"events": []})",
       "Content type should be 'application/json'."},
      {"no type", "", R"({"events": []})", "Content type should be 'application/json'."},
      {"too large", "application/json", std::string(4097, ' '), "JSON body is too large."},
      {"bad character", "application/json", "{\"events\": x}",
       "JSON could not be parsed. Error: -2"},
      {"incomplete", "application/json", "{\"events\": [", "JSON could not be parsed. Error: -3"},
      // Well-formed, but past what a double holds: refused, not a crash.
      {"huge number", "application/json", R"({"events": [{"kind": "joystick", "port": 1E999}]})",
       "JSON could not be parsed. Error: -2"},
      {"root", "application/json", "[1]", "Root must be an object."},
      {"unknown root key", "application/json", R"({"events": [], "more": 1})",
       "Unknown field `more`."},
      {"no events", "application/json", "{}", "`events` is required."},
      {"events not a list", "application/json", R"({"events": {}})", "`events` must be an array."},
      {"no event", "application/json", R"({"events": []})", "`events` must contain 1..64 entries."},
      {"65 events", "application/json", many_events, "`events` must contain 1..64 entries."},
  };
  // Every body-level refusal must give 400 "Bad Request" with a JSON body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPReply reply = PostInput(c.body, c.type);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.reason, "Bad Request");
    EXPECT_EQ(reply.headers["content-type"], "application/json");
    EXPECT_EQ(reply.Errors(), Errors{c.error});
  }

  // Event-level refusals. The `type` field is left empty and unused, because every event goes out
  // as application/json.
  const Case events[] = {
      {"not an object", "", "1", "Each event must be an object."},
      {"no kind", "", "{}", "`kind` is required."},
      {"kind not text", "", R"({"kind": 1})", "`kind` must be a string."},
      {"other kind", "", R"({"kind": "mouse"})",
       "`kind` must be one of `keyboard`, `joystick`, or `release_all`."},
      {"unknown field", "", R"({"kind": "release_all", "inputs": []})", "Unknown field `inputs`."},
      {"long unknown field", "", R"({"kind": "release_all", "abcdefghijklmnopqrstuvwxyz0123": 1})",
       "Unknown field `abcdefghijklmnopqrstuvwxyz01...`."},
      {"line break in a field", "", R"({"kind": "release_all", "a\nb": 1})",
       "Unknown field `a?b`."},
      {"no transition", "", R"({"kind": "keyboard", "inputs": ["a"]})",
       "`transition` is required."},
      {"transition not text", "", R"({"kind": "keyboard", "transition": 2, "inputs": ["a"]})",
       "`transition` must be a string."},
      {"other transition", "", R"({"kind": "keyboard", "transition": "hold", "inputs": ["a"]})",
       "`transition` must be one of `press`, `release`, or `tap`."},
      {"no inputs", "", "{" + key.substr(0, key.size() - 2) + "}", "`inputs` is required."},
      {"inputs not a list", "", "{" + key + R"("inputs": "a"})", "`inputs` must be an array."},
      {"no input", "", "{" + key + R"("inputs": []})", "`inputs` must contain 1..8 entries."},
      {"nine keys", "", "{" + key + R"("inputs": )" + nine_keys + "}",
       "`inputs` must contain 1..8 entries."},
      {"key not text", "", "{" + key + R"("inputs": [1]})", "Keyboard inputs must be strings."},
      {"unknown key", "", "{" + key + R"("inputs": ["A"]})", "`A` is not a valid keyboard input."},
      {"long unknown key", "", "{" + key + R"("inputs": ["cursor_left_right_and_more_keys"]})",
       "`cursor_left_right_and_more_k...` is not a valid keyboard input."},
      {"key twice", "", "{" + key + R"("inputs": ["a", "b", "a"]})",
       "`a` appears more than once in `inputs`."},
      {"restore with a key", "", "{" + key + R"("inputs": ["restore", "a"]})",
       "`restore` must appear alone in `inputs` and only with transition `tap`."},
      {"restore pressed", "",
       R"({"kind": "keyboard", "transition": "press", "inputs": ["restore"]})",
       "`restore` must appear alone in `inputs` and only with transition `tap`."},
      {"no port", "", "{" + stick + R"("inputs": ["up"]})", "`port` is required."},
      {"port not a number", "", "{" + stick + R"("port": "1", "inputs": ["up"]})",
       "`port` must be an integer."},
      {"port not whole", "", "{" + stick + R"("port": 1.5, "inputs": ["up"]})",
       "`port` must be an integer."},
      {"port 3", "", "{" + stick + R"("port": 3, "inputs": ["up"]})", "`port` must be 1 or 2."},
      {"eight directions", "", "{" + stick + R"("port": 1, "inputs": )" + nine_keys + "}",
       "`inputs` must contain 1..7 entries."},
      {"direction not text", "", "{" + stick + R"("port": 1, "inputs": [true]})",
       "Joystick inputs must be strings."},
      {"unknown direction", "", "{" + stick + R"("port": 2, "inputs": ["a"]})",
       "`a` is not a valid joystick input."},
      {"port on a keyboard event", "", R"({"kind": "keyboard", "port": 1})",
       "Unknown field `port`."},
  };
  // Each event is sent after a valid release_all, so the reply's prefix shows that the index
  // counts from zero.
  for (const Case& c : events) {
    SCOPED_TRACE(c.name);
    // The faulty event comes second: its index prefixes the text.
    HTTPReply reply = PostInput(R"({"events": [{"kind": "release_all"}, )" + c.body + "]}");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.Errors(), Errors{"events[1]: " + c.error});
  }
  // Nothing of a refused batch is applied.
  PostInput(R"({"events": [)" + ("{" + key + R"("inputs": ["a"]}, )") + "{}]}");
  // The batch's first event taps "a" and its second is empty. The count at $C6 staying zero shows
  // that no part of the batch was applied.
  EXPECT_EQ(Memory("C6", 1), std::string(1, '\0'));
}

TEST_F(RestInputTest, TapsPlayAsChordsAfterTheReplyAndHeldKeysAreListed) {
  // A started program that does not read the keyboard leaves the keys in the buffer.
  ASSERT_EQ(Post("/v1/runners:run_prg", std::string("\x00\xC0\x60", 3)).status, 200);
  // Chords, a press/release of right_shift around a tap, and joystick press and tap on both ports.
  // The mixed-case type "Application/JSON" checks that the type is matched in any case.
  HTTPReply tapped = PostInput(R"({"events": [
      {"kind": "keyboard", "transition": "tap", "inputs": ["ctrl", "3"]},
      {"kind": "keyboard", "transition": "tap", "inputs": ["h", "i"]},
      {"kind": "keyboard", "transition": "tap", "inputs": ["left_shift", "1"]},
      {"kind": "keyboard", "transition": "press", "inputs": ["right_shift"]},
      {"kind": "keyboard", "transition": "tap", "inputs": ["a"]},
      {"kind": "keyboard", "transition": "release", "inputs": ["right_shift"]},
      {"kind": "keyboard", "transition": "tap", "inputs": ["return"]},
      {"kind": "joystick", "port": 2, "transition": "press", "inputs": ["fire", "up"]},
      {"kind": "joystick", "port": 1, "transition": "tap", "inputs": ["fire", "left"]}]})",
                               "Application/JSON");
  // The reply is streamed into the failure message, so a wrong status shows the device's text.
  ASSERT_EQ(tapped.status, 200) << tapped;
  // The tapped keys with the held ones, in the key table's order; no list of taps.
  EXPECT_EQ(nlohmann::ordered_json::parse(tapped.body), nlohmann::ordered_json::parse(R"({
      "keyboard": {"inputs": ["return", "3", "a", "left_shift", "h", "i", "1", "ctrl"]},
      "joysticks": [{"port": 1, "inputs": ["left", "fire"]}, {"port": 2, "inputs": ["up", "fire"]}],
      "errors": []})"));
  // Nothing is typed before the first tap has been scanned.
  EXPECT_EQ(Memory("C6", 1), std::string(1, '\0'));
  // At 20 ms only the first chord (ctrl with 3) has been scanned: one key, $1C, in the buffer.
  Elapse(std::chrono::milliseconds(20));
  EXPECT_EQ(Memory("C6", 1), "\x01");
  EXPECT_EQ(Memory("0277", 1), "\x1C");  // {red}
  // One tap each 100 ms. Shift went up again before the A was played: a plain A.
  Elapse(std::chrono::milliseconds(400));
  // By 420 ms all five taps, 100 ms apart, have played. The h-with-i chord gives only "I" and
  // shift with 1 gives "!", so five codes are buffered.
  EXPECT_EQ(Memory("C6", 1), "\x05");
  EXPECT_EQ(Memory("0277", 5), "\x1CI!A\x0D");
  // With every tap done and nothing pressed, the keyboard holds no inputs.
  EXPECT_EQ(Send("GET", "/v1/machine:input").JSON()["keyboard"]["inputs"], json::array());

  // A press stays held until released. The GET lists ctrl before space in table order, port 2
  // still holds its earlier press, and port 1's tap is gone.
  PostEvent(R"({"kind": "keyboard", "transition": "press", "inputs": ["space", "ctrl"]})");
  HTTPReply held = Send("GET", "/v1/machine:input");
  EXPECT_EQ(held.JSON(), json::parse(R"({"keyboard": {"inputs": ["ctrl", "space"]},
      "joysticks": [{"port": 1, "inputs": []}, {"port": 2, "inputs": ["up", "fire"]}],
      "errors": []})"));
  // release_all drops every held key, but keys already typed stay in the buffer.
  PostEvent(R"({"kind": "release_all"})");
  EXPECT_EQ(Send("GET", "/v1/machine:input").JSON()["keyboard"]["inputs"], json::array());
  EXPECT_EQ(Memory("C6", 1), "\x05");  // CTRL with SPACE gives no code

  // A tap still playing shows in the next batch's reply; ten keys wait at most, the rest
  // are dropped, as on the C64.
  PostInput(R"({"events": [)" + TapEach({"1", "2", "3", "4", "5"}) + "]}");
  // 50 ms into five taps, the second batch's reply also lists the first batch's keys still
  // playing.
  Elapse(std::chrono::milliseconds(50));
  const HTTPReply more = PostInput(R"({"events": [)" + TapEach({"6", "7"}) + "]}");
  EXPECT_EQ(more.JSON()["keyboard"]["inputs"], json({"return", "3", "4", "5", "6", "7", "1", "2"}));
  // The buffer count reaches ten ($0A): the five earlier keys plus 1 to 5. Keys 6 and 7 found the
  // buffer full and were lost.
  Elapse(std::chrono::milliseconds(1000));
  EXPECT_EQ(Memory("C6", 1), "\x0A");
  EXPECT_EQ(Memory("0277", 10), std::string("\x1CI!A\x0D") + "12345");

  // A reset empties the buffer; while the menu is shown, keys do not reach the C64.
  Send("PUT", "/v1/machine:reset");
  Send("PUT", "/v1/machine:menu_button");
  PostEvent(R"({"kind": "keyboard", "transition": "tap", "inputs": ["q"]})");
  // The tapped q, sent while the menu was shown, never reached the C64: $C6 stays zero and $04F0
  // stays blank.
  Elapse(std::chrono::milliseconds(100));
  EXPECT_EQ(Memory("C6", 1), std::string(1, '\0'));  // readmem closes the menu
  EXPECT_EQ(Memory("04F0", 1), " ");
  // Back at READY the machine takes the key: it shows below READY.
  PostEvent(R"({"kind": "keyboard", "transition": "tap", "inputs": ["q"]})");
  // With the menu closed, the READY prompt takes the q at once. The buffer stays empty and $11
  // appears at $04F0.
  Elapse(std::chrono::milliseconds(100));
  EXPECT_EQ(Memory("C6", 1), std::string(1, '\0'));
  EXPECT_EQ(Memory("04F0", 1), "\x11");
}

// On firmware 3.14 the route does not exist: both methods get a bare 404 with only a Connection
// header.
TEST_F(RestInputTest, OnlyFirmware315OnUltimate64ClassHardwareHasTheRoute) {
  DeviceOptions older;
  older.firmware.version = FirmwareVersion::k3_14;
  Restart(older);
  for (const std::string method : {"GET", "POST"}) {
    const std::string wire =
        RawWire(port_, method + " /v1/machine:input HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(wire, "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n") << method;
  }

  // Without Ultimate 64-class hardware the route exists but answers 501 with reason "Unknown" and
  // the same text for GET and POST.
  DeviceOptions plain;
  plain.hardware.u64_class = false;
  Restart(plain);
  const std::string text = "Keyboard and joystick injection require Ultimate 64-class hardware.";
  HTTPReply get = Send("GET", "/v1/machine:input");
  EXPECT_EQ(get.status, 501);
  EXPECT_EQ(get.reason, "Unknown");
  EXPECT_EQ(get.Errors(), Errors{text});
  EXPECT_EQ(PostEvent(R"({"kind": "release_all"})").Errors(), Errors{text});
}

}  // namespace
}  // namespace kelvo::sim::testing
